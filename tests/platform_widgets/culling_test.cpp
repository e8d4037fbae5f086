/*
 * Checks how culled objects register with their engine's manager, switch themselves or their root
 * off and on, and find their renderer, edge points and visibility. A small Registry plays the
 * manager's part: it puts itself in the engine's registry slot, and culling objects add themselves
 * when they start and are removed when destroyed. Registration therefore needs a frame to run,
 * while the renderer lookup, switching and visibility tests need none.
 */
#include "platform/widgets/culling.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture.h"
#include "platform/physics/camera.h"

namespace ds::test {
namespace {

/// Keeps what registers in its engine, as the scene's culling manager would.
struct Registry : CullingRegistry {
    // Takes the engine's single registry slot for as long as it lives. Declare it after the World,
    // so that it is destroyed first and clears the slot while the engine still exists.
    explicit Registry(Engine& e) : engine(e) { FrustumCullingObject::registry(engine) = this; }
    ~Registry() { FrustumCullingObject::registry(engine) = nullptr; }
    Engine& engine;
    void Add(GameObject& o) override {
        // An object that is already listed is not added again, so the exact list comparisons below
        // hold even if Add is called twice.
        if (std::find(list.begin(), list.end(), &o) == list.end()) list.push_back(&o);
    }
    // Erasing an object that is not in the list does nothing.
    void Remove(GameObject& o) override { std::erase(list, &o); }
    std::vector<GameObject*> list;
};

TEST(FrustumCullingObject, RegistersWhenItStartsWithARenderer) {
    World w;
    Registry reg(w.engine);
    GameObject& house = w.Make("House");
    house.AddComponent<Renderer>();
    house.AddComponent<FrustumCullingObject>();
    // Has no renderer, so it stays out of the list even after it has started.
    GameObject& bare = w.Make("Bare");
    bare.AddComponent<FrustumCullingObject>();
    EXPECT_TRUE(reg.list.empty());  // not before it starts
    w.Frames(1);
    EXPECT_EQ(reg.list, std::vector<GameObject*>{&house});
    w.engine.Destroy(&house);
    // The entry is checked after the frame that follows Destroy, not straight after the call.
    w.Frames(1);
    EXPECT_TRUE(reg.list.empty());  // a destroyed object leaves no dangling entry
}

TEST(FrustumCullingObject, RegistersWithTheManagerOfItsOwnEngineOnly) {
    World w, other;
    Registry reg(w.engine);
    GameObject& house = other.Make("House");
    house.AddComponent<Renderer>();
    house.AddComponent<FrustumCullingObject>();
    // The house starts while its engine has no manager, so it registers nowhere.
    other.Frames(1);
    EXPECT_TRUE(reg.list.empty()) << "another engine's manager";
    EXPECT_EQ(FrustumCullingObject::registry(other.engine), nullptr);
    // Arrives after the house has started. Only the shed, which starts later, is listed:
    // registering happens at the start and is not made up for afterwards.
    Registry own(other.engine);
    GameObject& shed = other.Make("Shed");
    shed.AddComponent<Renderer>();
    shed.AddComponent<FrustumCullingObject>();
    other.Frames(1);
    EXPECT_EQ(own.list, std::vector<GameObject*>{&shed});
    EXPECT_TRUE(reg.list.empty());
}

TEST(FrustumCullingObject, RendererInAChildIsFound) {
    World w;
    Registry reg(w.engine);
    GameObject& tree = w.Make("Tree");
    GameObject& mesh = w.Make("Mesh", &tree);
    auto& r = mesh.AddComponent<Renderer>();
    // Added after the child has its renderer, and the lookup is checked without running a frame,
    // so the renderer must be found as the component is added.
    auto& c = tree.AddComponent<FrustumCullingObject>();
    EXPECT_EQ(c.renderer, &r);
}

TEST(FrustumCullingObject, SwitchesItselfOrItsRootOnce) {
    struct {
        bool root;
    } cases[] = {{false}, {true}};
    for (auto c : cases) {
        World w;
        GameObject& root = w.Make("Block");
        GameObject& mid = w.Make("Floor", &root);
        GameObject& o = w.Make("Window", &mid);
        auto& cull = o.AddComponent<FrustumCullingObject>();
        // The object whose own active flag should change: the top of the chain with root set,
        // otherwise the window itself. The floor between them must stay on in both cases.
        GameObject& switched = c.root ? root : o;

        cull.EnableObject(c.root);  // not marked off: nothing
        EXPECT_FALSE(cull.turnedOff());
        cull.DisableObject(c.root);
        EXPECT_TRUE(cull.turnedOff());
        EXPECT_FALSE(switched.activeSelf());
        EXPECT_TRUE(mid.activeSelf());

        // Marked off already: a second disable does nothing, even after someone else
        // switched the object back on.
        switched.SetActive(true);
        cull.DisableObject(c.root);
        EXPECT_TRUE(switched.activeSelf());

        // The mark is still set, so this call clears it and leaves the object on, although it was
        // on already.
        cull.EnableObject(c.root);
        EXPECT_FALSE(cull.turnedOff());
        EXPECT_TRUE(switched.activeSelf());
    }
}

TEST(FrustumCullingObject, MakesFourEdgesAtItsBoundsCorners) {
    World w;
    GameObject& o = w.Make("Car");
    o.transform().SetPosition({10, 0, 0});
    auto& r = o.AddComponent<Renderer>();
    // Centre (0, 1, 0) and size (2, 2, 4) at x = 10 give a box of x 9..11, y 0..2 and z -2..2. The
    // edges lie at its corners in x and z but at the centre's height, y = 1. Edge 0 is the low
    // corner and edge 2 the opposite one.
    r.SetLocalBounds({0, 1, 0}, {2, 2, 4});
    auto& cull = o.AddComponent<FrustumCullingObject>();
    w.Frames(1);
    ASSERT_EQ(cull.edges.size(), FrustumCullingObject::kTestedEdges);
    EXPECT_EQ(cull.Edge(0)->position(), (Vec3{9, 1, -2}));
    EXPECT_EQ(cull.Edge(2)->position(), (Vec3{11, 1, 2}));
    // An index past the last edge gives null.
    EXPECT_EQ(cull.Edge(4), nullptr);
}

TEST(FrustumCullingObject, EmptyEdgeEntriesReadAsNone) {
    World w;
    GameObject& o = w.Make("Sign");
    GameObject& e = w.Make("Edge");
    o.AddComponent<Renderer>();
    auto& cull = o.AddComponent<FrustumCullingObject>();
    // One real entry among empty ones: since the list is not empty, starting must not fill it with
    // made edges.
    cull.edges = {nullptr, &e, nullptr, nullptr};
    w.Frames(1);
    EXPECT_EQ(cull.edges.size(), 4u);  // designer edges are kept as they are
    EXPECT_EQ(cull.Edge(0), nullptr);
    EXPECT_EQ(cull.Edge(1), &e.transform());
}

TEST(FrustumCullingObject, DestroyedEdgeAndRendererReadAsNone) {
    World w;
    GameObject& o = w.Make("Sign");
    GameObject& body = w.Make("Body", &o);
    GameObject& e = w.Make("Edge");
    body.AddComponent<Renderer>();
    auto& cull = o.AddComponent<FrustumCullingObject>();
    // Holds a single entry, so Edge(0) reads null later because its object was destroyed, not
    // because the index is out of range.
    cull.edges = {&e};
    w.Frames(1);
    // Shows that the renderer was found in the child first. Without this check, the null at the
    // end could also mean that it was never there.
    ASSERT_NE(cull.renderer.get(), nullptr);
    w.engine.Destroy(&e);
    w.engine.Destroy(&body);
    w.Frames(2);
    EXPECT_EQ(cull.Edge(0), nullptr);
    EXPECT_EQ(cull.renderer.get(), nullptr);
    EXPECT_FALSE(cull.isVisible());
}

TEST(FrustumCullingObject, VisibleOnlyInFrontOfACamera) {
    World w;
    GameObject& cam = w.Make("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    GameObject& ahead = w.Make("Ahead");
    ahead.transform().SetPosition({0, 0, 20});
    ahead.AddComponent<Renderer>();
    auto& a = ahead.AddComponent<FrustumCullingObject>();
    GameObject& behind = w.Make("Behind");
    behind.transform().SetPosition({0, 0, -20});
    behind.AddComponent<Renderer>();
    auto& b = behind.AddComponent<FrustumCullingObject>();
    // Visibility is worked out on the call, as no frame has run. The camera keeps its default pose
    // and looks along +z, so the object at z = 20 is in view and the one at z = -20 is behind it.
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
}

}  // namespace
}  // namespace ds::test
