// The culling manager: pass timing, camera catching, distance and view tests, registration.
#include "presentation/frustum_culling.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "fixture.h"

namespace ds::test {
namespace {

/// A camera at the origin looking along +z, a manager, and houses that register themselves.
struct Town : World {
    GameObject& managerObj = Make("Culling");
    // Set in the constructor body after the optional camera has been made, so when both exist the
    // camera is there before the manager's first frame.
    FrustumCulling* culling = nullptr;
    // Stays null in a town built without a camera, so only tests that keep the default may turn or
    // move it.
    Camera* cam = nullptr;

    // Passing false for `start` leaves the manager without a frame behind it. A test can then set
    // its fields first and count frames from 1; otherwise one frame has already gone towards the
    // first pass.
    explicit Town(bool withCamera = true, bool start = true) {
        if (withCamera) {
            GameObject& c = Make("Main Camera");
            c.SetTag("MainCamera");
            cam = &c.AddComponent<Camera>();
        }
        culling = &managerObj.AddComponent<FrustumCulling>();
        if (start) Frames(1);
    }
    // Runs at the end of each test that uses a Town, before the World base is torn down: whatever
    // the test did, its first manager must still be the shared instance.
    ~Town() { EXPECT_EQ(FrustumCulling::instance.get(), culling); }

    /// A 2 m house at `at` with its culling component, started.
    FrustumCullingObject& House(Vec3 at, std::string name = "House") {
        GameObject& h = Make(std::move(name));
        h.transform().SetPosition(at);
        h.AddComponent<Renderer>().SetLocalBounds({0, 1, 0}, {2, 2, 2});
        auto& c = h.AddComponent<FrustumCullingObject>();
        engine.Step(kFrame);
        return c;
    }
    /// Runs frames until the manager's next pass has run.
    void Pass() { Frames(culling->runEveryFrames + 1); }
};

TEST(FrustumCulling, PassesRunOnEveryRunEveryFramesPlusOneFrame) {
    struct {
        // The value is the number of frames skipped between passes: 5 skips five and runs on the
        // sixth, giving 6, 12 and 18, while 0 skips none and runs on each frame.
        int runEveryFrames;
        std::vector<int> passes;
    } cases[] = {{5, {6, 12, 18}},
                 {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
                 {2, {3, 6, 9, 12, 15, 18}}};
    for (const auto& c : cases) {
        // Without a camera every pass says so: the log shows when the passes run.
        Town t(false, false);
        // With catching off, a pass without a camera logs "No camera set or found."; with it on
        // the message is "No camera found.", which the search below would miss.
        t.culling->autoCatchCamera = false;
        t.culling->runEveryFrames = c.runEveryFrames;
        std::vector<int> passes;
        LogCapture log;
        for (int frame = 1; frame <= 18; ++frame) {
            t.Frames(1);
            if (log.Contains("No camera set or found.")) passes.push_back(frame);
            // Emptied after each frame, or one message would be found again in the frames that
            // follow and count as further passes.
            log.Clear();
        }
        EXPECT_EQ(passes, c.passes) << "runEveryFrames " << c.runEveryFrames;
    }
}

TEST(FrustumCulling, CatchesACameraThatAppearsLaterOnce) {
    Town t(false, false);
    LogCapture log;
    // Six frames hold one pass at the default interval. Catching is left on here, so the pass
    // reports a failed search and not an unset camera.
    t.Frames(6);
    EXPECT_TRUE(log.Contains("No camera found."));
    EXPECT_FALSE(log.Contains("No camera set or found."));
    log.Clear();
    GameObject& c = t.Make("Main Camera");
    c.SetTag("MainCamera");
    Camera& cam = c.AddComponent<Camera>();
    t.Frames(6);
    // The whole log is compared, so a second catch or a leftover warning in these frames would
    // fail too.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Caught camera during runtime."});
    EXPECT_EQ(t.culling->mainCam, &cam);
    log.Clear();
    // Two more passes: a camera once caught is kept without being searched for or logged again.
    t.Frames(12);
    EXPECT_TRUE(log.Lines().empty());

    // A destroyed camera reads as missing, and the next pass looks for another.
    t.engine.Destroy(&c);
    t.Frames(6);
    EXPECT_EQ(t.culling->mainCam.get(), nullptr);
    EXPECT_TRUE(log.Contains("No camera found."));
}

TEST(FrustumCulling, DistancePassKeepsObjectsUpToTheLimitInclusive) {
    struct {
        float distanceToCull;
        float at;
        // The limit itself is still in range: at a limit of 50 an object at 50 stays on and one at
        // 50.5 goes off. A limit of 0 is taken literally, so an object 1 m away goes off, and does
        // not mean "no limit".
        bool on;
    } cases[] = {{50, 50, true}, {50, 49.5f, true}, {50, 50.5f, false}, {0, 1, false}};
    for (const auto& c : cases) {
        Town t;
        t.culling->distanceCulling = true;
        t.culling->distanceCullingOnly = true;
        t.culling->distanceToCull = c.distanceToCull;
        // Behind the camera: only the distance counts in this pass.
        auto& h = t.House({0, 0, -c.at});
        t.Pass();
        EXPECT_EQ(h.gameObject().activeSelf(), c.on) << c.distanceToCull << " at " << c.at;
    }
}

TEST(FrustumCulling, AnObjectBehindTheCameraIsSwitchedOffAndBackOnInView) {
    Town t;
    auto& h = t.House({0, 0, -20});
    auto& ahead = t.House({0, 0, 30}, "Ahead");
    t.Pass();
    EXPECT_TRUE(h.turnedOff());
    EXPECT_FALSE(h.gameObject().activeSelf());
    EXPECT_TRUE(ahead.gameObject().activeSelf());
    // Half a turn about the vertical makes the camera look along -z, so the two houses swap
    // places: the one at -20 comes into view and the one at 30 leaves it. The first can only come
    // back because the manager goes on testing objects that are switched off.
    t.cam->transform().SetRotation(Quat::AngleAxis(180, Vec3::Up()));
    t.Pass();
    EXPECT_TRUE(h.gameObject().activeSelf());
    EXPECT_FALSE(h.turnedOff());
    EXPECT_FALSE(ahead.gameObject().activeSelf());
}

// Passes keep what they worked out for things that stay put; whatever moves (the object, a
// parent of it, the camera) is seen where it now is at the next pass.
TEST(FrustumCulling, WhatMovesIsSeenWhereItNowIsAtTheNextPass) {
    // The house starts 20 m behind the camera and off. The moves bring it to z 50 - 20 = 30, to z
    // 20, or leave it 60 - 20 = 40 m ahead of the camera, all within the limit of 45.
    const struct {
        const char* name;
        void (*move)(Camera& cam, GameObject& street, GameObject& house);
    } cases[] = {
        {"the street",
         [](Camera&, GameObject& s, GameObject&) {
             s.transform().SetPosition({0, 0, 50});
         }},
        {"the house",
         [](Camera&, GameObject&, GameObject& h) {
             h.transform().SetLocalPosition({0, 0, 20});
         }},
        {"the camera",
         [](Camera& c, GameObject&, GameObject&) {
             c.transform().SetPosition({0, 0, -60});
         }},
    };
    for (const auto& c : cases) {
        Town t;
        t.culling->distanceCulling = true;
        t.culling->distanceToCull = 45;
        GameObject& street = t.Make("Street");
        GameObject& house = t.Make("House", &street);
        house.transform().SetLocalPosition({0, 0, -20});  // behind the camera
        house.AddComponent<Renderer>().SetLocalBounds({0, 1, 0}, {2, 2, 2});
        auto& culled = house.AddComponent<FrustumCullingObject>();
        t.Frames(1);
        // Two passes with nothing moving, so the second can already rely on results kept from the
        // first. The move then has to make such results stale.
        t.Pass();
        t.Pass();
        // Without this the final check could pass on a house that had never been switched off.
        ASSERT_TRUE(culled.turnedOff()) << c.name;
        c.move(*t.cam, street, house);
        t.Pass();
        EXPECT_FALSE(culled.turnedOff()) << c.name;  // in view and within 45 m
    }
}

TEST(FrustumCulling, AVisibleObjectIsLeftAloneUnlessDistanceComesFirst) {
    // The house is in view at 40 m with a limit of 20, so the two tests disagree. By default being
    // in view wins and it stays on; with distance first it goes off.
    for (bool prioritize : {false, true}) {
        Town t;
        t.culling->distanceCulling = true;
        t.culling->distanceToCull = 20;
        t.culling->prioritizeDistanceCulling = prioritize;
        auto& far = t.House({0, 0, 40});  // in view, out of range
        t.Pass();
        EXPECT_EQ(far.gameObject().activeSelf(), !prioritize);
        if (!prioritize) {
            // Once it is out of view every edge fails, and out of range it goes off.
            t.cam->transform().SetRotation(Quat::AngleAxis(90, Vec3::Up()));
            t.Pass();
            EXPECT_FALSE(far.gameObject().activeSelf());
            // Distance does not switch off a visible object in the default order, but it does stop
            // a hidden one from coming back. The same view that kept the house on before now
            // leaves it off.
            t.cam->transform().SetRotation(Quat{});
            t.Pass();
            EXPECT_FALSE(far.gameObject().activeSelf()) << "in view again, still out of range";
        }
    }
}

TEST(FrustumCulling, DistanceOnlyWithoutDistanceCullingRunsTheCameraPass) {
    Town t;
    // This flag does nothing by itself while distanceCulling is off. The house is 20 m away with a
    // limit of 1000, so only the view test can switch it off.
    t.culling->distanceCullingOnly = true;
    t.culling->distanceToCull = 1000;
    auto& h = t.House({0, 0, -20});
    t.Pass();
    EXPECT_FALSE(h.gameObject().activeSelf());
}

TEST(FrustumCulling, SwitchesTheRootWhenAsked) {
    Town t;
    t.culling->disableRootObject = true;
    GameObject& block = t.Make("Block");
    auto& h = t.House({0, 0, -20}, "Flat");
    // Parented after House() has registered it, so the root has to be found later than
    // registration for the block to be switched.
    h.gameObject().SetParent(&block);
    t.Pass();
    EXPECT_FALSE(block.activeSelf());
    // The flat's own flag is untouched; it is hidden only through its inactive parent.
    EXPECT_TRUE(h.gameObject().activeSelf());
}

TEST(FrustumCulling, EdgesWithEmptyEntriesAndAllEmpty) {
    Town t;
    auto& h = t.House({0, 0, -20});
    // Empty entries are skipped, and the edges that remain still decide that the house is out of
    // view.
    h.edges[0] = nullptr;
    h.edges[2] = nullptr;
    t.Pass();
    EXPECT_FALSE(h.gameObject().activeSelf()) << "the present edges fail";
    // The camera is turned towards the house first, so a remaining edge would bring it back on.
    // Staying off shows that a pass with no edge to test makes no change.
    t.cam->transform().SetRotation(Quat::AngleAxis(180, Vec3::Up()));
    for (auto& e : h.edges) e = nullptr;
    t.Pass();
    EXPECT_FALSE(h.gameObject().activeSelf()) << "no edge: unchanged";
}

TEST(FrustumCulling, AddingTwiceRegistersOnceAndObjectsWithoutTheComponentAreNamed) {
    Town t;
    auto& h = t.House({0, 0, 10});
    // The house has already registered itself, so this is a duplicate: the list must keep a single
    // entry for it.
    t.culling->Add(h.gameObject());
    EXPECT_EQ(t.culling->objectsList(), std::vector<FrustumCullingObject*>{&h});
    GameObject& bare = t.Make("Lamp");
    LogCapture log;
    // An object without the component is reported by name in one line per call, and the list stays
    // as it was.
    t.culling->Add(bare);
    t.culling->Remove(bare);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "Gameobject: Lamp doesn't have FrustumCullingObject script.",
                  "The passed object Lamp doesn't have a FrustumCullingObject component attached "
                  "thus nothing can be removed from the Frustum Culling system."}));
    EXPECT_EQ(t.culling->objectsList().size(), 1u);
    t.culling->Remove(h.gameObject());
    EXPECT_TRUE(t.culling->objectsList().empty());
}

TEST(FrustumCulling, ADestroyedObjectLeavesTheList) {
    Town t;
    auto& h = t.House({0, 0, -20});
    t.House({0, 0, 20}, "Other");
    t.engine.Destroy(&h.gameObject());
    // By the end of the next pass the destroyed house is out of the list, while the other one is
    // still in it.
    t.Pass();
    EXPECT_EQ(t.culling->objectsList().size(), 1u);
}

TEST(FrustumCulling, ASecondManagerDoesNotReplaceTheFirst) {
    Town t;
    auto& second = t.Make("Culling2").AddComponent<FrustumCulling>();
    // The second manager gets a frame to wake and start, and still neither the shared instance nor
    // the engine's registry moves over to it. Town's destructor checks the instance once more.
    t.Frames(1);
    EXPECT_EQ(FrustumCulling::instance.get(), t.culling);
    EXPECT_NE(FrustumCulling::instance.get(), &second);
    EXPECT_EQ(FrustumCullingObject::registry(t.engine), t.culling);
}

}  // namespace
}  // namespace ds::test

namespace ds::test {
namespace {

TEST(FrustumCulling, TheNextManagerToWakeAfterTheFirstIsGoneTakesItsPlace) {
    // A plain World, because Town's destructor expects the manager it made to be the instance
    // still, and here that one is destroyed.
    World w;
    GameObject& first = w.Make("Culling");
    first.AddComponent<FrustumCulling>();
    w.engine.Destroy(&first);
    w.Frames(1);
    EXPECT_EQ(FrustumCulling::instance.get(), nullptr);
    EXPECT_EQ(FrustumCullingObject::registry(w.engine), nullptr);
    auto& next = w.Make("Culling2").AddComponent<FrustumCulling>();
    // No frame is stepped in between: the new manager takes the free place as soon as it is added
    // to an active object.
    EXPECT_EQ(FrustumCulling::instance.get(), &next);
    EXPECT_EQ(FrustumCullingObject::registry(w.engine), &next);
}

}  // namespace
}  // namespace ds::test
