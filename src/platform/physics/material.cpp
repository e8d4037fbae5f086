/*
 * Stores texture offsets per material and keeps a table of materials for each engine. Both lookups
 * return copies of table entries, so changing an offset on one instance leaves the table and other
 * instances alone.
 */
#include "platform/physics/material.h"

#include <unordered_map>

#include "core/engine.h"
#include "core/log.h"

namespace ds {

TexOffset Material::GetTextureOffset(std::string_view property) const {
    // The map's transparent comparator lets a string_view be looked up without building a string;
    // one is built only when a new key is inserted.
    auto it = offsets_.find(property);
    return it == offsets_.end() ? TexOffset{} : it->second;
}

void Material::SetTextureOffset(std::string_view property, TexOffset offset) {
    auto it = offsets_.find(property);
    if (it == offsets_.end())
        offsets_.emplace(std::string(property), offset);
    else
        it->second = offset;
}

namespace {
struct Table {
    std::map<std::string, Material, std::less<>> materials;
    Table() {
        // The guide line drawn along the navigation route.
        materials.emplace("material/path_mat", Material("path_mat"));
    }
};
Table& Shipped(Engine& e) {
    return e.Local<Table>();
}
}  // namespace

MaterialHandle Resources::LoadMaterial(Engine& engine, std::string_view path) {
    auto& m = Shipped(engine).materials;
    auto it = m.find(path);
    if (it == m.end()) {
        Log::Warn("Resources: no material at \"{}\"", path);
        return nullptr;
    }
    return std::make_shared<Material>(it->second);
}

MaterialHandle Resources::Instance(Engine& engine, std::string_view name) {
    auto& m = Shipped(engine).materials;
    auto it = m.find(name);
    // An unknown name still yields a usable material, so a caller gets a non-null handle either
    // way, unlike with LoadMaterial.
    return it == m.end() ? std::make_shared<Material>(std::string(name))
                         : std::make_shared<Material>(it->second);
}

void Resources::RegisterMaterial(Engine& engine, std::string path, const Material& material) {
    auto& m = Shipped(engine).materials;
    // Replacing an entry affects later lookups only; handles already given out keep their own
    // copy.
    m.insert_or_assign(std::move(path), material);
}

bool Resources::HasMaterial(Engine& engine, std::string_view path) {
    auto& m = Shipped(engine).materials;
    return m.find(path) != m.end();
}

}  // namespace ds
