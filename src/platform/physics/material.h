// Materials and the app's built-in resources.
//
//   MaterialHandle m = Resources::LoadMaterial("material/path_mat");  // nullptr when absent
//   renderer.material()->SetTextureOffset("_MainTex", {0.5f, 0});
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ds {

class Engine;

/// A texture-coordinate offset, in texture units (1 = one whole texture).
struct TexOffset {
    float x = 0, y = 0;
    bool operator==(const TexOffset&) const = default;
};

/// A named material with per-texture-property offsets ("_MainTex", ...).
class Material {
  public:
    explicit Material(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    /// (0, 0) for a property that was never set.
    TexOffset GetTextureOffset(std::string_view property) const;
    void SetTextureOffset(std::string_view property, TexOffset offset);

  private:
    std::string name_;
    std::map<std::string, TexOffset, std::less<>> offsets_;
};

using MaterialHandle = std::shared_ptr<Material>;

/// Assets shipped inside the app, looked up by path ("material/path_mat"). A table per
/// engine, not a file system: a path is only ever a key, so nothing outside the table can be
/// reached.
class Resources {
  public:
    /// A fresh copy of the material at `path`, or nullptr (and a log line) when there is none.
    static MaterialHandle LoadMaterial(Engine& engine, std::string_view path);
    /// A renderer's own instance of a designer-set material name: a copy of the shipped one,
    /// or a material of that name with no settings when nothing ships under it (no log line).
    static MaterialHandle Instance(Engine& engine, std::string_view name);
    /// Adds or replaces a material under `path` (content loaders, tests).
    static void RegisterMaterial(Engine& engine, std::string path, const Material& material);
    static bool HasMaterial(Engine& engine, std::string_view path);
};

}  // namespace ds
