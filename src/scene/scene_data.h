// A scene file parsed into plain data: the object tree with prefab instances expanded, each
// node and component remembering the file and JSON pointer it came from. Nothing here
// touches the engine; the validator checks this data and the loader builds objects from it.
//
//   auto data = ReadSceneFile("content/scenes/mainmenu.json", PrefabsNextTo(path));
//   ValidateScene(*data, registry);           // structural faults are already in data->faults
//   if (data->faults.empty()) BuildScene(engine, *data, registry);
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math.h"

namespace ds {

class GameObject;
class Component;

/// One fault in scene data: the file, a JSON pointer into it, and what is wrong.
struct Fault {
    std::string file;
    std::string pointer;
    std::string message;
    bool operator==(const Fault&) const = default;
};
/// "file:/pointer: message"
std::string FormatFault(const Fault& f);
/// How a fault message names a JSON value's kind: "a list", "a text", ...
const char* TypeWord(const nlohmann::json& j);
/// A JSON pointer token: '~' and '/' escaped.
std::string PointerToken(std::string_view key);

/// Where a piece of data was written.
struct Where {
    const std::string* file = nullptr;  // owned by SceneData::files
    std::string pointer;
};

/// One object of designer-set fields for a component; later layers (prefab overrides) win.
struct FieldLayer {
    const nlohmann::json* fields = nullptr;
    Where where;
};

struct ComponentData {
    std::string type;
    bool enabled = true;
    std::vector<FieldLayer> layers;
    Where where;
    Component* built = nullptr;  // set while the loader builds this scene
};

struct ObjectData {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    Vec3 position{};
    Vec3 rotation{};  // Euler angles in degrees
    Vec3 scale = Vec3::One();
    ObjectData* parent = nullptr;
    std::vector<std::unique_ptr<ObjectData>> children;
    std::vector<ComponentData> components;
    Where where;
    GameObject* built = nullptr;  // set while the loader builds this scene

    /// Direct child by name (the first of that name), or nullptr.
    const ObjectData* Child(std::string_view n) const;
    /// "/Root/Child/Leaf", for messages.
    std::string Path() const;
};

struct SceneData {
    std::deque<std::string> files;  // the scene file first, then prefab files
    std::vector<std::unique_ptr<nlohmann::json>> docs;
    std::vector<std::unique_ptr<ObjectData>> roots;
    std::vector<Fault> faults;
    /// Doubtful data that still loads: `drivingschool validate` prints these beside the faults.
    std::vector<Fault> warnings;
    std::size_t objectCount = 0;
    std::size_t componentCount = 0;

    SceneData();
    ~SceneData();
    SceneData(const SceneData&) = delete;
    SceneData(SceneData&&) = delete;
    SceneData& operator=(const SceneData&) = delete;

    const std::string& file() const { return files.front(); }
    void AddFault(const Where& w, std::string message);
    void AddWarning(const Where& w, std::string message);
    /// Resolves an object path: "/Root/Child" from the roots, "Child/Leaf", "." or "../Sibling"
    /// from `from`. nullptr, with the reason in `why`, when there is no such object.
    const ObjectData* Resolve(const ObjectData* from, std::string_view path,
                              std::string* why = nullptr) const;
    /// Every object, parents before children, roots in order.
    /// The first child (or root, for nullptr) with that name; indexed for wide levels.
    const ObjectData* ChildOf(const ObjectData* parent, std::string_view name) const;

    template <class F>
    void ForEachObject(F&& f) const {
        std::vector<const ObjectData*> stack;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
        while (!stack.empty()) {
            const ObjectData* o = stack.back();
            stack.pop_back();
            f(*o);
            for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
                stack.push_back(it->get());
        }
    }

    /// Drops the name index; the parser calls it after it changes names or children.
    void ForgetIndex() const { wide_.clear(); }

  private:
    using NameIndex = std::unordered_map<std::string_view, const ObjectData*>;
    mutable std::unordered_map<const ObjectData*, NameIndex> wide_;
};

/// Returns a prefab file's text by prefab name, or nothing when there is no such prefab.
using PrefabSource = std::function<std::optional<std::string>(std::string_view name)>;
/// Prefabs read from `dir`/NAME.json.
PrefabSource PrefabDirectory(std::filesystem::path dir);
/// Prefabs of a scene file at content/scenes/X.json: content/prefabs.
PrefabSource PrefabsNextTo(const std::filesystem::path& sceneFile);

/// Limits that keep hostile input bounded.
inline constexpr int kMaxObjectDepth = 64;
inline constexpr std::size_t kMaxObjects = 200000;
inline constexpr std::size_t kMaxSceneBytes = 64u << 20;
/// Metres from the origin on each axis, for world positions and every Vec3 field: within it a
/// float still resolves 8 mm, so the physics (and the autopilot's route) can hold the scene.
inline constexpr float kMaxCoordinate = 100000;

/// Parses scene text; JSON and structure faults are in the result's `faults`.
std::unique_ptr<SceneData> ParseScene(std::string_view text, std::string fileName,
                                      const PrefabSource& prefabs = {});
/// Reads and parses a scene file; an unreadable file is a fault too.
std::unique_ptr<SceneData> ReadSceneFile(const std::filesystem::path& path,
                                         const PrefabSource& prefabs);
/// The text of a file, or nothing when it cannot be read or is larger than `limit` bytes.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path,
                                        std::size_t limit = kMaxSceneBytes);

}  // namespace ds
