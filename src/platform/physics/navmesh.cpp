/*
 * Turns the registered boxes into one single-tile Detour mesh and answers path queries on it.
 * Gather writes the boxes as a triangle soup, BuildFrom looks that soup up among the baked meshes
 * and otherwise hands it to Recast, and both routes end in Use, which swaps the new mesh and its
 * query in. Add, Remove and SceneUnloading only mark the mesh stale; SceneLoaded, EndFrame or the
 * next Path does the building. EndFrame builds without logging and keeps the soup it used, so that
 * the first Path afterwards can check that the parts still match.
 */
#include "platform/physics/navmesh.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "core/engine.h"
#include "core/log.h"
#include "core/object.h"

namespace ds {

namespace {
// Detour's filter needs at least one shared bit between a polygon's flags and its include mask, so
// any non-zero bit would do here.
constexpr unsigned short kWalkFlag = 1;
// Caps both the polygon corridor and the corner list of one query; Path keeps arrays of this size
// on the stack.
constexpr int kMaxPolys = 512;

// False for zero, negative, infinite and NaN values alike.
bool Positive(float v) {
    return std::isfinite(v) && v > 0;
}

// The 8 corners of a local box, in world space.
void Corners(const Transform& t, const Vec3& c, const Vec3& s, Vec3 out[8]) {
    // Bit 0 of the index picks +x, bit 1 +y and bit 2 +z, so corner 5 (binary 101) is +x, -y, +z.
    // The face table in Soup::Box relies on this numbering. The offset is added in local space
    // before the transform, so a rotated box stays a box.
    const Vec3 h = s * 0.5f;
    for (int i = 0; i < 8; ++i)
        out[i] =
            t.TransformPoint(c + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
}

}  // namespace

// Three flat arrays in step: three floats per vertex, three indices per triangle, one area per
// triangle. Equality is by exact value and order, which Path uses to tell whether anything changed
// since an early build.
struct NavMesh::Soup {
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    bool operator==(const Soup&) const = default;
    void Box(const Vec3 p[8], unsigned char area, bool topOnly) {
        // Indices are relative to the vertices already held: after one box there are 24 floats, so
        // the next box starts at vertex 8.
        const int base = static_cast<int>(verts.size() / 3);
        for (int i = 0; i < 8; ++i) verts.insert(verts.end(), {p[i].x, p[i].y, p[i].z});
        // Corner index bits: 1 = +x, 2 = +y, 4 = +z. Faces wound so cross(b-a, c-a) points
        // outwards (Recast keeps an up-facing top).
        static const int faces[6][4] = {
            {2, 6, 7, 3},  // +y (top)
            {0, 1, 5, 4},  // -y
            {1, 3, 7, 5},  // +x
            {0, 4, 6, 2},  // -x
            {4, 5, 7, 6},  // +z
            {0, 2, 3, 1},  // -z
        };
        // A flat box uses only the first row of the table, so the top must stay first. All eight
        // corners are stored even then.
        for (int f = 0; f < (topOnly ? 1 : 6); ++f) {
            const int* q = faces[f];
            // Splits the quad along its q0-q2 diagonal: the top row gives triangles 2, 6, 7 and 2,
            // 7, 3. A full box therefore adds 12 triangles and 12 areas.
            tris.insert(tris.end(), {base + q[0], base + q[1], base + q[2], base + q[0],
                                     base + q[2], base + q[3]});
            areas.insert(areas.end(), {area, area});
        }
    }
};

namespace {
// Exact comparison. A field added to NavMeshSettings has to be added here and in KeyOf, or a
// change to it would go unnoticed.
bool SameSettings(const NavMeshSettings& a, const NavMeshSettings& b) {
    return a.cellSize == b.cellSize && a.cellHeight == b.cellHeight &&
           a.agentHeight == b.agentHeight && a.agentRadius == b.agentRadius &&
           a.agentClimb == b.agentClimb && a.maxSlope == b.maxSlope;
}
}  // namespace

// Boxes are appended in the order of `parts`, and that order carries into the soup comparison and
// the baked key.
bool NavMesh::Gather(const std::vector<Component*>& parts, bool quiet, Soup& soup,
                     std::string& names, int& surfaces) {
    bool allGood = true;
    for (Component* c : parts) {
        const Transform& t = c->transform();
        Vec3 p[8];
        if (auto* s = dynamic_cast<NavMeshSurface*>(c)) {
            // Writing the height test as !(y >= 0) refuses NaN too, which y < 0 would let through.
            // Zero is allowed and means a flat quad.
            if (!Positive(s->size.x) || !Positive(s->size.z) || !(s->size.y >= 0)) {
                allGood = false;
                if (!quiet)
                    Log::Warn(
                        "NavMeshSurface on '{}' has size ({}, {}, {}); x and z must be above 0",
                        c->gameObject().Path(), s->size.x, s->size.y, s->size.z);
                continue;
            }
            Corners(t, s->center, s->size, p);
            soup.Box(p, RC_WALKABLE_AREA, s->size.y == 0);
            // Quotes and joins the paths for the log: the first surface gives 'A', a second makes
            // it 'A', 'B'.
            names += (surfaces++ ? ", '" : "'") + c->gameObject().Path() + "'";
        } else if (auto* o = dynamic_cast<NavMeshObstacle*>(c)) {
            if (!Positive(o->size.x) || !Positive(o->size.y) || !Positive(o->size.z)) {
                allGood = false;
                if (!quiet)
                    Log::Warn(
                        "NavMeshObstacle on '{}' has size ({}, {}, {}); every edge must be above "
                        "0",
                        c->gameObject().Path(), o->size.x, o->size.y, o->size.z);
                continue;
            }
            Corners(t, o->center, o->size, p);
            // Obstacles go in as unwalkable triangles and do not count as surfaces, so a scene of
            // obstacles alone is never built.
            soup.Box(p, RC_NULL_AREA, false);
        }
    }
    return allGood;
}

// Owns the Detour objects; `query` points into `mesh`, so the two are replaced and freed together.
struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polys = 0;
    bool fromBake = false;
    std::map<std::uint64_t, std::vector<unsigned char>> baked;  // Detour data by KeyOf
    // A mesh built ahead of its first query, from these boxes: the query checks they still
    // are what it would build from.
    bool ahead = false;
    Soup aheadSoup;
    NavMeshSettings aheadSettings;
    Impl() {
        // Lets through a polygon with any flag set; one whose flags are 0 is still refused.
        filter.setIncludeFlags(0xFFFF);
        filter.setExcludeFlags(0);
    }
    ~Impl() { Clear(); }
    // Drops the mesh in use but leaves the baked data and the record of an early build alone. The
    // query goes first because it refers to the mesh; both Detour calls accept null, so clearing
    // twice is harmless.
    void Clear() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
        polys = 0;
        fromBake = false;
    }
};

namespace {
// The baked-mesh file: the magic, a count, then per mesh its key, its size and Detour's bytes
// (in this machine's byte order, as Detour reads them).
constexpr char kBakeMagic[8] = {'D', 'S', 'N', 'A', 'V', 'B', 'K', '1'};

// FNV-1a over raw bytes: equal boxes and settings give equal keys.
struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Vector(const std::vector<T>& v) {
        // Hashing the length first keeps the arrays apart: without it, moving an element from the
        // end of one to the start of the next could give the same bytes.
        const std::uint64_t n = v.size();
        Bytes(&n, sizeof n);
        Bytes(v.data(), v.size() * sizeof(T));
    }
};
}  // namespace

// The key covers the soup and the six settings, but not the constants set inside Recast. After
// changing one of those, a baked file must be made again, since its old keys would still match.
std::uint64_t NavMesh::KeyOf(const Soup& soup) const {
    Fnv f;
    f.Vector(soup.verts);
    f.Vector(soup.tris);
    f.Vector(soup.areas);
    const NavMeshSettings& st = settings;
    for (float v :
         {st.cellSize, st.cellHeight, st.agentHeight, st.agentRadius, st.agentClimb, st.maxSlope})
        f.Bytes(&v, sizeof v);
    return f.h;
}

bool NavMesh::fromBake() const {
    return impl_->fromBake;
}

void NavMesh::RecordBakes() {
    impl_->baked.clear();
    recording_ = true;
}

void NavMesh::MergeBaked(const NavMesh& other) {
    // Assignment overwrites, so the other's mesh wins, whereas LoadBaked keeps what is already
    // held.
    for (const auto& [key, data] : other.impl_->baked) impl_->baked[key] = data;
}

int NavMesh::bakedCount() const {
    return static_cast<int>(impl_->baked.size());
}

bool NavMesh::LoadBaked(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    char magic[sizeof kBakeMagic] = {};
    std::uint32_t count = 0;
    auto bad = [&file] {
        Log::Warn("NavMesh: '{}' is not a baked navigation mesh file; every mesh is built",
                  file.string());
        return false;
    };
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kBakeMagic, sizeof magic) != 0 ||
        !in.read(reinterpret_cast<char*>(&count), sizeof count))
        return bad();
    // Meshes are collected here first, so a file that turns out bad halfway adds nothing.
    std::map<std::uint64_t, std::vector<unsigned char>> meshes;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t key = 0;
        std::uint32_t size = 0;
        // The size is checked before the buffer is allocated, so a damaged length cannot ask for
        // gigabytes. Exactly 64 MiB is still accepted.
        if (!in.read(reinterpret_cast<char*>(&key), sizeof key) ||
            !in.read(reinterpret_cast<char*>(&size), sizeof size) || size > (64u << 20))
            return bad();
        std::vector<unsigned char> data(size);
        if (!in.read(reinterpret_cast<char*>(data.data()), size)) return bad();
        meshes[key] = std::move(data);
    }
    // merge skips keys already present, so a mesh held before the load stays. Within one file the
    // later duplicate wins.
    impl_->baked.merge(meshes);
    return true;
}

// Must mirror LoadBaked field by field. The header takes 12 bytes and each mesh 12 more plus its
// data, so a single mesh of 1000 bytes makes a file of 1024.
bool NavMesh::SaveBaked(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const auto count = static_cast<std::uint32_t>(impl_->baked.size());
    out.write(kBakeMagic, sizeof kBakeMagic);
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    for (const auto& [key, data] : impl_->baked) {
        const auto size = static_cast<std::uint32_t>(data.size());
        out.write(reinterpret_cast<const char*>(&key), sizeof key);
        out.write(reinterpret_cast<const char*>(&size), sizeof size);
        out.write(reinterpret_cast<const char*>(data.data()), size);
    }
    // Closing flushes the buffer, so a failure at that point is seen by the test below. Writes to
    // a stream that failed earlier do nothing, which is why one test at the end is enough.
    out.close();
    if (!out) Log::Warn("NavMesh: could not write '{}'", file.string());
    return static_cast<bool>(out);
}

// The constructor and destructor are defined here because unique_ptr needs the complete Impl.
NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

bool NavMesh::built() const {
    return impl_->mesh != nullptr;
}
int NavMesh::polygonCount() const {
    return impl_->polys;
}

void NavMesh::Add(Component* c) {
    // OnEnable may come again for a part already known; returning early keeps that from marking
    // the mesh stale.
    if (std::find(parts_.begin(), parts_.end(), c) != parts_.end()) return;
    parts_.push_back(c);
    stale_ = true;
    aheadRefused_ = false;
}

void NavMesh::Remove(Component* c) {
    if (std::erase(parts_, c)) stale_ = true, aheadRefused_ = false;
}

void NavMesh::SceneLoaded() {
    if (!parts_.empty()) Build();
}

void NavMesh::SceneUnloading() {
    impl_->Clear();
    impl_->ahead = false;
    stale_ = true;
}

void NavMesh::EndFrame() {
    // Parts went live this frame (a level shown as it is set up): build now, between frames,
    // rather than inside the frame of play whose first path query finds the mesh stale.
    if (!stale_ || parts_.empty() || aheadRefused_) return;
    Soup soup;
    std::string names;
    int surfaces = 0;
    // Quietly: data the build would log about is left to the query, which logs it as ever.
    if (!Gather(parts_, true, soup, names, surfaces) || surfaces == 0 ||
        !BuildFrom(soup, names, true)) {
        // The mesh stays stale, so the next Path runs the logging Build. The flag stops the same
        // parts from being tried every frame; Add and Remove clear it.
        aheadRefused_ = true;
        return;
    }
    stale_ = false;
    loggedEmpty_ = false;
    impl_->ahead = true;
    impl_->aheadSoup = std::move(soup);
    impl_->aheadSettings = settings;
}

bool NavMesh::Build() {
    // Cleared even if the build then fails, so a scene that gives no mesh is not rebuilt on every
    // query.
    stale_ = false;
    loggedEmpty_ = false;
    impl_->ahead = false;
    Soup soup;
    std::string names;
    int surfaces = 0;
    impl_->Clear();
    inputTriangles_ = 0;
    // The result is ignored on purpose: bad boxes are logged and left out, and the rest still make
    // a mesh. EndFrame is stricter and gives up on any bad box.
    Gather(parts_, false, soup, names, surfaces);
    if (surfaces == 0) return false;
    return BuildFrom(soup, names, false);
}

bool NavMesh::BuildFrom(const Soup& soup, const std::string& names, bool quiet) {
    if (!recording_) {
        auto it = impl_->baked.find(KeyOf(soup));
        if (it != impl_->baked.end()) {
            const auto size = static_cast<int>(it->second.size());
            // Detour takes over the block it is given and frees it with the mesh, so it gets a
            // copy and the baked entry stays usable for the next build.
            auto* data = static_cast<unsigned char*>(dtAlloc(it->second.size(), DT_ALLOC_PERM));
            if (data) {
                std::memcpy(data, it->second.data(), it->second.size());
                if (Use(data, size, true)) {
                    inputTriangles_ = static_cast<int>(soup.tris.size() / 3);
                    return true;
                }
            }
            // A baked mesh Detour refuses is built again below, as if there were none.
        }
    }
    return Recast(soup, names, quiet);
}

bool NavMesh::Use(unsigned char* data, int size, bool baked) {
    dtNavMesh* mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns the data once init succeeds. Until then it has to be
    // freed here; after that, freeing the mesh is enough, as in the query failure below.
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        dtFreeNavMesh(mesh);
        return false;
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (!query || dtStatusFailed(query->init(mesh, 2048))) {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        return false;
    }
    // The const reference selects the public getTile; Detour's non-const overload is private.
    const dtNavMesh& m = *mesh;
    const dtMeshTile* tile = m.getTile(0);
    // The old mesh is released only now, when nothing can fail any more.
    impl_->Clear();
    impl_->mesh = mesh;
    impl_->query = query;
    impl_->polys = tile && tile->header ? tile->header->polyCount : 0;
    impl_->fromBake = baked;
    return true;
}

bool NavMesh::Recast(const Soup& soup, const std::string& names, bool quiet) {
    const int nv = static_cast<int>(soup.verts.size() / 3);
    const int nt = static_cast<int>(soup.tris.size() / 3);

    const NavMeshSettings& st = settings;
    rcConfig cfg{};
    cfg.cs = st.cellSize;
    cfg.ch = st.cellHeight;
    cfg.walkableSlopeAngle = st.maxSlope;
    // Recast wants these in whole cells. Height and radius round up and climb rounds down, so the
    // agent is never taken as smaller or more able than set: the defaults give 10 cells of height,
    // 1 of climb and 3 of radius.
    cfg.walkableHeight = static_cast<int>(std::ceil(st.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(st.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(st.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas are in cells: with 0.3 m cells, 64 is about 5.8 square metres and 400 is 36.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Six is the most vertices Detour allows in a polygon.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(soup.verts.data(), nv, cfg.bmin, cfg.bmax);
    cfg.bmax[1] += st.agentHeight;  // room above the highest top
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    auto fail = [&](const char* stage) {
        if (!quiet)
            Log::Warn("NavMesh: the walkable geometry of {} gives no navigation mesh ({})", names,
                      stage);
        return false;
    };
    // A quiet build leaves the figure of the mesh still in use until it has succeeded.
    if (!quiet) inputTriangles_ = nt;
    if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 8192 || cfg.height > 8192)
        return fail("area too small or too large");

    rcContext ctx(false);
    // Walkable surfaces keep their slope test; obstacles stay unwalkable.
    std::vector<unsigned char> slopeOk(static_cast<std::size_t>(nt), 0);
    // Only sets the triangles that are flat enough, so the array must start at 0. It knows nothing
    // of obstacles, whose flat tops are put back to unwalkable by the loop below.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, soup.verts.data(), nv, soup.tris.data(),
                            nt, slopeOk.data());
    for (int i = 0; i < nt; ++i)
        if (soup.areas[static_cast<std::size_t>(i)] == RC_NULL_AREA)
            slopeOk[static_cast<std::size_t>(i)] = RC_NULL_AREA;

    // The Recast objects carry their own free functions, so each early return below releases them.
    std::unique_ptr<rcHeightfield, void (*)(rcHeightfield*)> solid(rcAllocHeightfield(),
                                                                   rcFreeHeightField);
    std::unique_ptr<rcCompactHeightfield, void (*)(rcCompactHeightfield*)> chf(
        rcAllocCompactHeightfield(), rcFreeCompactHeightfield);
    std::unique_ptr<rcContourSet, void (*)(rcContourSet*)> cset(rcAllocContourSet(),
                                                                rcFreeContourSet);
    std::unique_ptr<rcPolyMesh, void (*)(rcPolyMesh*)> pmesh(rcAllocPolyMesh(), rcFreePolyMesh);
    std::unique_ptr<rcPolyMeshDetail, void (*)(rcPolyMeshDetail*)> dmesh(rcAllocPolyMeshDetail(),
                                                                         rcFreePolyMeshDetail);
    if (!solid || !chf || !cset || !pmesh || !dmesh) return fail("out of memory");
    if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                             cfg.ch))
        return fail("heightfield");
    if (!rcRasterizeTriangles(&ctx, soup.verts.data(), nv, soup.tris.data(), slopeOk.data(), nt,
                              *solid, cfg.walkableClimb))
        return fail("rasterise");
    // This filter can make blocked spans walkable, so it runs before the two that take walkability
    // away; later, it could reopen what they had closed.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("compact heightfield");
    // Detour moves the agent as a point, so the ground is shrunk by the agent's radius first. With
    // the defaults that is 3 cells on each side, and a strip narrower than about 1.8 m disappears.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("regions");
    if (!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("contours");
    if (!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
    if (pmesh->npolys == 0) return fail("no walkable polygon wide enough for the agent");
    if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                               *dmesh))
        return fail("detail mesh");
    // Detour's filter passes only polygons whose flags it includes; Recast leaves them at 0.
    for (int i = 0; i < pmesh->npolys; ++i)
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->flags[i] = kWalkFlag;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // Detour takes the agent's sizes in metres, not in the cells used above.
    params.walkableHeight = st.agentHeight;
    params.walkableRadius = st.agentRadius;
    params.walkableClimb = st.agentClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return fail("navigation data");
    // Copied before Use, which takes the block over and frees it on failure.
    if (recording_) impl_->baked[KeyOf(soup)].assign(data, data + size);
    if (!Use(data, size, false)) return fail("navigation mesh");
    inputTriangles_ = nt;
    return true;
}

bool NavMesh::Path(const Vec3& from, const Vec3& to, int /*areaMask*/, NavMeshPath& path) {
    path.ClearCorners();
    if (stale_) {
        if (parts_.empty()) {
            // The last part is gone: the old mesh is dropped without a build, and the missing mesh
            // is not logged.
            impl_->Clear();
            stale_ = false;
        } else {
            Build();
        }
    } else if (impl_->ahead) {
        // Built ahead: still what a build now would make (nothing moved, resized or turned
        // bad since), else built again here, as it would have been.
        impl_->ahead = false;
        Soup now;
        std::string names;
        int surfaces = 0;
        if (!Gather(parts_, true, now, names, surfaces) || !(now == impl_->aheadSoup) ||
            !SameSettings(settings, impl_->aheadSettings))
            Build();
        impl_->aheadSoup = {};
    }
    if (!impl_->query) {
        // Logged once per build, not on every query.
        if (!parts_.empty() && !loggedEmpty_) {
            loggedEmpty_ = true;
            Log::Warn("NavMesh: a path was asked for but the scene has no navigation mesh");
        }
        return false;
    }
    dtNavMeshQuery& q = *impl_->query;
    const dtQueryFilter& f = impl_->filter;
    // Half sizes, so each end is looked for in a box 4 m wide, 8 m high and 4 m deep around it.
    // Detour reports success with a zero reference when nothing is there, hence the second test on
    // each line.
    const float ext[3] = {2, 4, 2};
    const float s[3] = {from.x, from.y, from.z}, e[3] = {to.x, to.y, to.z};
    dtPolyRef sRef = 0, eRef = 0;
    float sPt[3], ePt[3];
    if (dtStatusFailed(q.findNearestPoly(s, ext, &f, &sRef, sPt)) || !sRef) return false;
    if (dtStatusFailed(q.findNearestPoly(e, ext, &f, &eRef, ePt)) || !eRef) return false;
    dtPolyRef polys[kMaxPolys];
    int n = 0;
    const dtStatus st = q.findPath(sRef, eRef, sPt, ePt, &f, polys, &n, kMaxPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // A corridor cut off at kMaxPolys is reported as a full buffer, not as partial; comparing its
    // last polygon with the goal catches that too.
    const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[n - 1] != eRef;
    if (partial) {
        // The route stops short: end on the last polygon it reached.
        float c[3];
        if (dtStatusSucceed(q.closestPointOnPoly(polys[n - 1], ePt, c, nullptr))) dtVcopy(ePt, c);
    }
    // Three floats per corner.
    float pts[kMaxPolys * 3];
    int count = 0;
    if (dtStatusFailed(
            q.findStraightPath(sPt, ePt, polys, n, pts, nullptr, nullptr, &count, kMaxPolys)))
        return false;
    path.corners.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        path.corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    path.status = partial ? NavMeshPath::Partial : NavMeshPath::Complete;
    return true;
}

bool NavMesh::CalculatePath(Engine& engine, const Vec3& from, const Vec3& to, int areaMask,
                            NavMeshPath& path) {
    // Cleared here as well, so that an engine without a NavMesh does not leave an earlier route in
    // `path`.
    path.ClearCorners();
    NavMesh* nm = engine.GetSystem<NavMesh>();
    return nm ? nm->Path(from, to, areaMask, path) : false;
}

// ---- components -------------------------------------------------------------------------------

void NavMeshSurface::OnEnable() {
    if (auto* nm = engine().GetSystem<NavMesh>()) nm->Add(this);
}
void NavMeshSurface::OnDestroy() {
    // NavMesh keeps plain pointers, so a part must be taken out before it is gone, or the next
    // Gather would read freed memory.
    if (auto* nm = engine().GetSystem<NavMesh>()) nm->Remove(this);
}
void NavMeshObstacle::OnEnable() {
    if (auto* nm = engine().GetSystem<NavMesh>()) nm->Add(this);
}
void NavMeshObstacle::OnDestroy() {
    if (auto* nm = engine().GetSystem<NavMesh>()) nm->Remove(this);
}

}  // namespace ds
