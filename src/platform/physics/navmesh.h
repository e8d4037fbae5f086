// Navigation: a Recast navigation mesh built from the scene's walkable boxes, and Detour path
// queries along it.
//
//   engine.AddSystem<NavMesh>();   // once, before any scene; built when a scene has loaded
//   ground.AddComponent<NavMeshSurface>().size = {40, 0.2f, 20};
//   wall.AddComponent<NavMeshObstacle>().size = {2, 2, 8};
//   NavMeshPath path;
//   NavMesh::CalculatePath(engine(), from, to, NavMesh::AllAreas, path);   // path.corners
//
// A surface or obstacle counts from the first time it is live until it is destroyed: a level
// that was never shown is not walkable, while hiding one later (culling, a closed panel)
// leaves the mesh as it was, like a baked mesh. A new one, or one destroyed, marks the mesh
// stale; it is rebuilt at the end of that frame, so a level's mesh is ready when it is set up
// and no frame of play builds it. The next query gets the mesh a build at that moment would
// give: what moved or changed in between is built again then, and bad data is logged then.
//
// Baked meshes: a file of Detour meshes, each keyed by the boxes and settings it was built
// from (LoadBaked at start-up). A mesh whose boxes match a baked key is loaded, not built, so
// a shipped level costs a copy; anything else is built as above. The shipped file is made by
// tools/navmesh_bake, which plays every level with `recordBakes` on and writes SaveBaked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/engine.h"
#include "core/math.h"

namespace ds {

class NavMesh;

/// A walkable box: its top faces are ground the route may use. center and size are local.
class NavMeshSurface : public Component {
  public:
    DS_COMPONENT(NavMeshSurface)
    Vec3 center{};
    Vec3 size{10, 0.2f, 10};  ///< metres; x and z must be above 0 (y 0 is a flat quad)
    void OnEnable() override;
    void OnDestroy() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "center", center);
        Field(v, "size", size);
    }
};

/// A box the route must go round (nothing on or under it is walkable).
class NavMeshObstacle : public Component {
  public:
    DS_COMPONENT(NavMeshObstacle)
    Vec3 center{};
    Vec3 size = Vec3::One();
    void OnEnable() override;
    void OnDestroy() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "center", center);
        Field(v, "size", size);
    }
};

/// The result of a path query.
struct NavMeshPath {
    enum Status { Complete, Partial, Invalid };
    std::vector<Vec3> corners;  ///< start, turning points, end (the end clamped onto the mesh)
    Status status = Invalid;
    void ClearCorners() {
        corners.clear();
        status = Invalid;
    }
};

/// Agent and voxel settings, in metres and degrees.
struct NavMeshSettings {
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    float agentHeight = 2.0f;
    float agentRadius = 0.9f;
    float agentClimb = 0.3f;
    float maxSlope = 45;
};

class NavMesh : public EngineSystem {
  public:
    static constexpr int AllAreas = -1;

    NavMesh();
    ~NavMesh() override;

    NavMeshSettings settings;

    /// Builds from the live surfaces and obstacles now (or loads the baked mesh of the same
    /// boxes); false (and a log line naming the surfaces) when they give no mesh.
    bool Build();
    bool built() const;
    /// The mesh in use was loaded from a baked one rather than built.
    bool fromBake() const;

    /// Reads a baked-mesh file; false (and a log line) when it cannot be read or is not one.
    /// A missing file is not an error: every mesh is then built.
    bool LoadBaked(const std::filesystem::path& file);
    /// Forgets the baked meshes held and keeps every mesh built from now on instead (for
    /// SaveBaked); a baked one is never loaded while recording.
    void RecordBakes();
    /// Takes the baked meshes `other` holds (its own win over this one's of the same key).
    void MergeBaked(const NavMesh& other);
    /// Writes the baked meshes held (loaded, recorded or merged), in key order.
    bool SaveBaked(const std::filesystem::path& file) const;
    /// Baked meshes held.
    int bakedCount() const;
    /// Walkable triangles fed to the last build, and polygons it made.
    int inputTriangles() const { return inputTriangles_; }
    int polygonCount() const;

    /// Fills `path` with the corner points from `from` to `to` over the areas in `areaMask`
    /// (all areas share one kind here). False, with no corners, when either end is off the
    /// mesh or there is no mesh; a route that cannot reach `to` ends at the nearest point
    /// (status Partial, still true).
    bool Path(const Vec3& from, const Vec3& to, int areaMask, NavMeshPath& path);
    /// The same on `engine`'s NavMesh (no corners when it has none).
    static bool CalculatePath(Engine& engine, const Vec3& from, const Vec3& to, int areaMask,
                              NavMeshPath& path);

    void SceneLoaded() override;
    void SceneUnloading() override;
    void EndFrame() override;

    // Registration by the components.
    void Add(Component* c);
    void Remove(Component* c);

  private:
    struct Impl;
    struct Soup;  // the parts' boxes as triangles
    /// Gathers the parts' boxes, surfaces walkable and obstacles not, and the surfaces' names;
    /// a bad box is left out, with a log line unless `quiet`. False if there was one.
    static bool Gather(const std::vector<Component*>& parts, bool quiet, Soup& soup,
                       std::string& names, int& surfaces);
    /// The baked mesh of `soup` when there is one, else Recast and Detour over it; logs the
    /// stage that failed unless `quiet`. The mesh is replaced only on success.
    bool BuildFrom(const Soup& soup, const std::string& names, bool quiet);
    bool Recast(const Soup& soup, const std::string& names, bool quiet);
    /// Takes Detour mesh data (dtAlloc'ed; freed here on failure).
    bool Use(unsigned char* data, int size, bool baked);
    std::uint64_t KeyOf(const Soup& soup) const;
    std::unique_ptr<Impl> impl_;
    std::vector<Component*> parts_;  // NavMeshSurface and NavMeshObstacle, in going-live order
    bool stale_ = true;
    bool recording_ = false;
    bool aheadRefused_ = false;  // the end-of-frame build declined these parts: left to the query
    bool loggedEmpty_ = false;
    int inputTriangles_ = 0;
};

}  // namespace ds
