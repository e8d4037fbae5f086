// Structural changes in the middle of a frame and during a scene's teardown, and two engines
// in one process.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/events.h"
#include "core/log.h"
#include "core/prefs.h"
#include "fixture.h"

namespace ds::test {
namespace {

using Journal = std::vector<std::string>;

/// Runs whatever a test hangs on its callbacks.
class Hooks : public Component {
  public:
    // The hooks may be left empty, and each callback checks for that, because calling an empty
    // std::function throws.
    DS_COMPONENT(Hooks)
    std::function<void()> onUpdate, onDisable, onDestroy, onOp;
    bool alive = true;  // written after a call that must not have freed it

    void Update() override {
        if (onUpdate) onUpdate();
    }
    void OnDisable() override {
        if (onDisable) onDisable();
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
    void Operations(OperationTable& t) override {
        // Registered by name so that Invoke("Op", 0) can reach onOp as a delayed call.
        t.Add("Op", [this] {
            if (onOp) onOp();
        });
    }
    // The first wait makes onOp run when the scheduler resumes the routine, not inside
    // StartRoutine. The second leaves the routine suspended after onOp, so a scene change
    // requested there meets a routine that is still alive.
    Routine OpAfterAFrame() {
        co_await NextFrame();
        if (onOp) onOp();
        co_await NextFrame();
    }
};

/// Two scenes: "A" (where the test's `buildA` adds to) and "B" (a few fresh objects).
struct TwoScenes : World {
    // Read when scene A is loaded, not when the list is built, so a test must set it before
    // calling LoadSceneNow("A"). Left empty, A is an empty scene.
    std::function<void(Engine&)> buildA;
    TwoScenes() {
        // The builder of A holds this object's address, so a TwoScenes must stay where it was
        // made.
        engine.SetBuildList({{"A",
                              [this](Engine& e) {
                                  if (buildA) buildA(e);
                              },
                              {}},
                             {"B",
                              [](Engine& e) {
                                  // Enough objects to take over every slot the teardown freed.
                                  for (int i = 0; i < 8; ++i)
                                      e.CreateObject("Fresh" + std::to_string(i));
                              },
                              {}}});
    }
    // Each comparison adds 0 or 1. A result of 8 means that nothing left over from the old scene
    // destroyed one of the new objects.
    int FreshCount() const {
        int n = 0;
        for (int i = 0; i < 8; ++i) n += engine.FindAny("Fresh" + std::to_string(i)) != nullptr;
        return n;
    }
};

// ---- LoadSceneNow during a frame ---------------------------------------------------------

TEST(MidFrame, LoadSceneNowFromACallbackActsAsLoadScene) {
    enum class From { Update, Routine, DelayedCall };
    struct Case {
        const char* name;
        From from;
    };
    for (const Case& c : {Case{"Update", From::Update}, Case{"routine", From::Routine},
                          Case{"delayed call", From::DelayedCall}}) {
        TwoScenes w;
        // Filled in by buildA while scene A loads, so it may be used only after that load.
        Hooks* h = nullptr;
        std::string seenInside = "not called";
        w.buildA = [&](Engine& e) { h = &e.CreateObject("caller").AddComponent<Hooks>(); };
        ASSERT_TRUE(w.engine.LoadSceneNow("A"));
        // The request returns true although the scene has not changed yet. The name read right
        // after it shows which scene is active inside the callback.
        auto load = [&] {
            EXPECT_TRUE(w.engine.LoadSceneNow("B")) << c.name;
            seenInside = w.engine.activeSceneName();
            h->alive = true;  // touching the caller after the call is safe
        };
        LogCapture log;
        switch (c.from) {
            case From::Update:
                // Update runs every frame, so the flag limits the request to the first call;
                // mutable is needed because the lambda changes its own copy.
                h->onUpdate = [&, once = true]() mutable {
                    if (std::exchange(once, false)) load();
                };
                break;
            case From::Routine:
                h->onOp = load;
                h->StartRoutine("load", h->OpAfterAFrame());
                break;
            case From::DelayedCall:
                h->onOp = load;
                h->Invoke("Op", 0);
                break;
        }
        w.Frames(2);  // a delayed call runs in the frame after it was scheduled
        EXPECT_EQ(seenInside, "A") << c.name << ": the scene stays until the frame ends";
        EXPECT_TRUE(
            log.Contains("LoadSceneNow(\"B\") called from an engine callback acts as LoadScene"))
            << c.name;
        EXPECT_EQ(w.engine.activeSceneName(), "B") << c.name;
        EXPECT_EQ(w.FreshCount(), 8) << c.name;
        w.Frames(1);
    }
}

TEST(MidFrame, LoadSceneNowOfAnUnknownSceneDuringAFrameChangesNothing) {
    TwoScenes w;
    ASSERT_TRUE(w.engine.LoadSceneNow("A"));
    auto& h = w.engine.CreateObject("caller").AddComponent<Hooks>();
    // The valid request comes first, so the failed one has something to spoil: an unknown name
    // must return false without clearing or replacing the pending load of B.
    h.onUpdate = [&] {
        w.engine.LoadScene("B");
        EXPECT_FALSE(w.engine.LoadSceneNow("Nowhere"));
    };
    LogCapture log;
    // One frame is enough, since a requested scene change is carried out at the end of the frame.
    w.Frames(1);
    EXPECT_EQ(w.engine.activeSceneName(), "B") << "the earlier request stands";
}

// ---- systems added while the systems are walked ------------------------------------------

struct Calls {
    int platform = 0, fixed = 0, endFrame = 0;
};

// Taking the counts from Calls lets a case state its expected values in the same type.
struct Counter : EngineSystem, Calls {
    void PlatformEvents() override { ++platform; }
    void FixedStep(double) override { ++fixed; }
    void EndFrame() override { ++endFrame; }
};

/// Adds a Counter from one phase's walk, once.
struct Adder : EngineSystem {
    Engine& e;
    int phase;  // 0 platform events, 1 fixed step, 2 end of frame
    Counter* added = nullptr;
    Adder(Engine& eng, int p) : e(eng), phase(p) {}
    // Acts in the chosen phase only, and the check on added keeps later frames from adding more
    // systems.
    void Add(int p) {
        // This grows the engine's set of systems while the engine is going through it, which is
        // the situation under test.
        if (p == phase && !added) added = &e.AddSystem<Counter>();
    }
    void PlatformEvents() override { Add(0); }
    void FixedStep(double) override { Add(1); }
    void EndFrame() override { Add(2); }
};

TEST(MidFrame, ASystemAddedDuringTheWalkJoinsAfterIt) {
    struct Case {
        int phase;
        Calls after1;  // the added system's calls after frame 1 (each frame: one fixed step)
    };
    // The values are platform, fixed and endFrame. A system added in a phase misses the rest of
    // that phase and joins the next one: added during platform events it gets 0, 1, 1, during the
    // fixed step 0, 0, 1, and at the end of the frame nothing.
    const Case cases[] = {{0, {0, 1, 1}}, {1, {0, 0, 1}}, {2, {0, 0, 0}}};
    for (const Case& c : cases) {
        World w;
        auto& adder = w.engine.AddSystem<Adder>(w.engine, c.phase);
        // Still waiting for its turn when the adder acts, so it shows whether growing the list
        // makes the walk skip a system or call it twice.
        auto& before = w.engine.AddSystem<Counter>();  // walked after the adder
        w.Frames(1, 0.02);
        ASSERT_NE(adder.added, nullptr) << c.phase;
        // One call in each of the three phases.
        EXPECT_EQ(before.platform + before.fixed + before.endFrame, 3) << c.phase;
        const Counter& n = *adder.added;
        EXPECT_EQ(n.platform, c.after1.platform) << c.phase;
        EXPECT_EQ(n.fixed, c.after1.fixed) << c.phase;
        EXPECT_EQ(n.endFrame, c.after1.endFrame) << c.phase;
        // In the second frame the added system takes part from the start. For phase 0 its endFrame
        // goes from 1 to 2, for phase 2 from 0 to 1, while platform is 1 in all three cases.
        w.Frames(1, 0.02);
        EXPECT_EQ(n.platform, 1) << c.phase << ": every phase from the next frame on";
        EXPECT_EQ(n.endFrame, c.after1.endFrame + 1) << c.phase;
    }
}

// ---- a scene's teardown ------------------------------------------------------------------

TEST(Teardown, AnObjectDestroyedDuringTheTeardownIsFreedOnceWithItsScene) {
    struct Case {
        const char* name;
        bool fromDisable;       // else from OnDestroy
        bool childOfLaterRoot;  // else a later root itself
    };
    const Case cases[] = {{"later root from OnDestroy", false, false},
                          {"later root from OnDisable", true, false},
                          {"child of a later root from OnDestroy", false, true},
                          {"child of a later root from OnDisable", true, true}};
    for (const Case& c : cases) {
        TwoScenes w;
        w.buildA = [&](Engine& e) {
            // Made before the others so that its callbacks run while the later root and its child
            // still stand.
            auto& killer = e.CreateObject("killer").AddComponent<Hooks>();
            GameObject& later = e.CreateObject("later");
            GameObject& child = e.CreateObject("child", &later);
            // Captured by value below, because this local pointer is gone by the time the callback
            // runs.
            GameObject* victim = c.childOfLaterRoot ? &child : &later;
            (c.fromDisable ? killer.onDisable : killer.onDestroy) = [&e, victim] {
                // The teardown is going to free this object anyway, so the request must neither
                // free it a second time nor stay queued for the next scene.
                e.Destroy(victim);
            };
        };
        ASSERT_TRUE(w.engine.LoadSceneNow("A"));
        w.Frames(1);
        ASSERT_TRUE(w.engine.LoadSceneNow("B"));
        w.Frames(2);  // a stale queue entry would destroy whatever took its place
        // The objects of B may reuse the freed memory, so an outdated request would show as a
        // missing Fresh object.
        EXPECT_EQ(w.FreshCount(), 8) << c.name;
    }
}

TEST(Teardown, AComponentAddedFromOnDestroyStaysInertAndGoesWithItsObject) {
    Journal j;  // outlives the world
    TwoScenes w;
    Recorder* added = nullptr;
    w.buildA = [&](Engine& e) {
        GameObject& o = e.CreateObject("dying");
        auto& h = o.AddComponent<Hooks>();
        h.onDestroy = [&j, &added, &o] {
            // The object is already being destroyed, so the new component can no longer go through
            // a normal life. It must still be freed together with the object.
            added = &o.AddComponent<Recorder>(&j, "late");
            added->Invoke("Ping", 0);
            // Recorder writes its callbacks into the same journal, so the single entry expected
            // below also proves that none of them ran.
            j.push_back(added->IsInvoking("Ping") ? "invoking" : "refused");
        };
    };
    ASSERT_TRUE(w.engine.LoadSceneNow("A"));
    w.Frames(1);
    LogCapture log;
    ASSERT_TRUE(w.engine.LoadSceneNow("B"));
    EXPECT_EQ(j, (Journal{"refused"})) << "no Awake, OnEnable or OnDestroy, no delayed calls";
    EXPECT_TRUE(log.Contains("Recorder was added to 'dying' while that is being destroyed"));
    w.Frames(2);
    EXPECT_EQ(w.FreshCount(), 8);
}

TEST(Teardown, ObjectsItsCallbacksCreateGoWithTheOldSceneUnlessMarkedToSurvive) {
    enum class Made { Root, SurvivingRoot, UnderTheDyingParent, UnderASurvivor };
    struct Case {
        const char* name;
        Made made;
        bool stays;
        const char* log;
    };
    // A null log means that the case expects no particular message, and the check further down is
    // then skipped.
    const Case cases[] = {
        {"a root", Made::Root, false, "'Leftover' was created while scene 'A' was unloading"},
        {"a root marked to survive", Made::SurvivingRoot, true, nullptr},
        {"a child of the dying parent", Made::UnderTheDyingParent, false,
         "'Leftover' was created under 'parent' while that is being destroyed"},
        {"a child of a survivor", Made::UnderASurvivor, true, nullptr},
    };
    for (const Case& c : cases) {
        TwoScenes w;
        w.buildA = [&](Engine& e) {
            GameObject& keep = e.CreateObject("keeper");
            e.DontDestroyOnLoad(&keep);
            GameObject& parent = e.CreateObject("parent");
            // The hook sits on a child so that its OnDestroy runs while the parent is itself being
            // destroyed. A new object placed under that parent then joins a tree that is already
            // going away.
            auto& h = e.CreateObject("child", &parent).AddComponent<Hooks>();
            h.onDestroy = [&e, &c, &parent, &keep] {
                // A null parent makes the new object a root, which covers both root cases.
                GameObject* under = c.made == Made::UnderTheDyingParent ? &parent
                                    : c.made == Made::UnderASurvivor    ? &keep
                                                                        : nullptr;
                GameObject& o = e.CreateObject("Leftover", under);
                o.AddComponent<Hooks>();
                // The mark comes after the object was created, so its fate cannot be settled at
                // creation; the teardown has to respect a mark set while it is running.
                if (c.made == Made::SurvivingRoot) e.DontDestroyOnLoad(&o);
            };
        };
        ASSERT_TRUE(w.engine.LoadSceneNow("A"));
        LogCapture log;
        ASSERT_TRUE(w.engine.LoadSceneNow("B"));
        // Both outcomes are checked by name: the two survivors must be found in scene B, the other
        // two must be gone.
        EXPECT_EQ(w.engine.FindAny("Leftover") != nullptr, c.stays) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        }
        w.Frames(2);
        EXPECT_EQ(w.FreshCount(), 8) << c.name;
    }
}

TEST(Teardown, AChildLeavingItsDyingParentInItsOwnOnDisableGoesWithIt) {
    struct Case {
        const char* name;
        bool bySceneChange;  // else by Destroy
        bool toSurvivor;     // else to the roots
    };
    const Case cases[] = {{"destroyed, to the roots", false, false},
                          {"destroyed, under another object", false, true},
                          {"scene change, to the roots", true, false},
                          {"scene change, under a survivor", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal j;  // outlives the world
        TwoScenes w;
        GameObject* parent = nullptr;
        w.buildA = [&](Engine& e) {
            GameObject& keep = e.CreateObject("keeper");
            e.DontDestroyOnLoad(&keep);
            parent = &e.CreateObject("parent");
            GameObject& child = e.CreateObject("child", parent);
            GameObject& grandchild = e.CreateObject("grandchild", &child);
            // The mover is two levels below the object being destroyed, so the refusal has to
            // consider the whole dying tree and not just its root.
            auto& h = grandchild.AddComponent<Hooks>();
            grandchild.AddComponent<Recorder>(&j, "leaver");
            h.onDisable = [&c, &keep, &grandchild] {
                // If this move were allowed, the object would leave the tree halfway through:
                // disabled as part of it, but out of reach when the tree is freed.
                grandchild.SetParent(c.toSurvivor ? &keep : nullptr);
            };
        };
        ASSERT_TRUE(w.engine.LoadSceneNow("A"));
        w.Frames(1);
        // Drops what the Recorder wrote while the scene started, so that only the teardown remains
        // to compare.
        j.clear();
        LogCapture log;
        if (c.bySceneChange) {
            ASSERT_TRUE(w.engine.LoadSceneNow("B"));
        } else {
            // Destroy only queues the object, and the frame that follows carries it out.
            w.engine.Destroy(parent);
            w.Frames(1);
        }
        // One OnDisable followed by one OnDestroy: the attempted move neither skips a callback nor
        // repeats one.
        EXPECT_EQ(j, (Journal{"leaver.OnDisable", "leaver.OnDestroy"}));
        EXPECT_EQ(w.engine.FindAny("grandchild"), nullptr);
        EXPECT_TRUE(log.Contains("'parent/child/grandchild' was not moved"));
        w.Frames(2);
        // Scene B is loaded only in the scene change cases; after a plain Destroy there are no
        // Fresh objects to count.
        if (c.bySceneChange) {
            EXPECT_EQ(w.FreshCount(), 8);
        }
    }
}

TEST(Teardown, ASceneObjectMovedUnderASurvivorDuringTheTeardownGoesWithTheScene) {
    for (bool later : {true, false}) {
        SCOPED_TRACE(later ? "a root not yet torn down" : "a child of one");
        TwoScenes w;
        GameObject* keep = nullptr;
        w.buildA = [&](Engine& e) {
            keep = &e.CreateObject("keeper");
            e.DontDestroyOnLoad(keep);
            auto& h = e.CreateObject("first").AddComponent<Hooks>();
            GameObject& second = e.CreateObject("second");
            // Both branches name an existing object, so mover refers to it without a copy. In the
            // first case no "inner" is made, and the search for it below finds nothing in any
            // event.
            GameObject& mover = later ? second : e.CreateObject("inner", &second);
            // Runs while `first` is being torn down, when the mover has not had its turn yet.
            // Hanging it under the survivor would take a scene object out of the scene that is
            // unloading.
            h.onDisable = [keep, &mover] { mover.SetParent(keep); };
        };
        ASSERT_TRUE(w.engine.LoadSceneNow("A"));
        w.Frames(1);
        LogCapture log;
        ASSERT_TRUE(w.engine.LoadSceneNow("B"));
        EXPECT_EQ(w.engine.FindAny("second"), nullptr);
        EXPECT_EQ(w.engine.FindAny("inner"), nullptr);
        EXPECT_TRUE(keep->children().empty());  // no pointer left to a freed object
        EXPECT_TRUE(log.Contains("was not moved"));
        w.Frames(2);
        EXPECT_EQ(w.FreshCount(), 8);
    }
}

// ---- reparenting during an activation walk -----------------------------------------------

TEST(Activation, AChildLeavingItsParentInItsOwnOnDisableSkipsNoSibling) {
    struct Case {
        const char* name;
        bool toLaterSibling;  // else to the roots
        bool leaverActive;
    };
    for (const Case& c :
         {Case{"to the roots", false, true}, Case{"under a later sibling", true, false}}) {
        Journal j;
        World w;
        // The children are created in the order leaver, next, last, and the walk over them is what
        // the move disturbs.
        GameObject& panel = w.engine.CreateObject("panel");
        GameObject& leaver = w.engine.CreateObject("leaver", &panel);
        GameObject& next = w.engine.CreateObject("next", &panel);
        GameObject& last = w.engine.CreateObject("last", &panel);
        auto& h = leaver.AddComponent<Hooks>();
        auto& rNext = next.AddComponent<Recorder>(&j, "next");
        last.AddComponent<Recorder>(&j, "last");
        // The flag limits the move to the first OnDisable, so a later one leaves the tree alone.
        h.onDisable = [&, once = true]() mutable {
            if (std::exchange(once, false)) leaver.SetParent(c.toLaterSibling ? &last : nullptr);
        };
        w.Frames(1);
        j.clear();
        // When the leaver goes, next slides from place 1 to place 0. A walk by index that then
        // moved on to place 1 would reach last and never disable next.
        panel.SetActive(false);
        EXPECT_EQ(j, (Journal{"next.OnDisable", "last.OnDisable"})) << c.name;
        EXPECT_FALSE(next.activeInHierarchy()) << c.name;
        EXPECT_FALSE(last.activeInHierarchy()) << c.name;
        // As a root the leaver no longer depends on the panel and is active again; under last it
        // hangs below the inactive panel and stays inactive.
        EXPECT_EQ(leaver.activeInHierarchy(), c.leaverActive) << c.name;
        // Compared with the count two frames later, this shows that next has really stopped
        // updating and not merely reports itself inactive.
        const int updates = rNext.updates;
        w.Frames(2);
        EXPECT_EQ(rNext.updates, updates) << c.name << ": the sibling no longer updates";
    }
}

// ---- two engines in one process ----------------------------------------------------------

TEST(Engines, TwoInOneProcessDoNotSeeEachOthersEvents) {
    World a;  // made first
    World b;  // made last: Engine::Current() outside any callback
    Journal seenA, seenB;
    Subscription sa =
        a.engine.events().Subscribe([&](const Event& e) { seenA.emplace_back(Name(e.type)); });
    Subscription sb =
        b.engine.events().Subscribe([&](const Event& e) { seenB.emplace_back(Name(e.type)); });
    GameObject& o = a.engine.CreateObject("o");
    o.SetActive(false);  // an "active" event
    a.engine.prefs().SetInt("k", 1);
    auto& h = o.AddComponent<Hooks>();
    o.SetActive(true);
    // The log call names no engine, so the event must go to the engine whose frame is running,
    // even though b was made last.
    h.onUpdate = [] { Log::Warn("from engine a's frame"); };
    LogCapture quiet;
    a.Frames(1);
    // In order: the SetActive(false), the preference write, the SetActive(true), and the warning
    // from the frame.
    EXPECT_EQ(seenA, (Journal{"active", "pref", "active", "log"}));
    EXPECT_TRUE(seenB.empty());
    Log::Info("outside any frame");  // the engine made last
    EXPECT_EQ(seenB, (Journal{"log"}));
}

// A null reference's stand-in mutes the stream of the engine it acts in (core/ref.h): the
// other engine's game is still seen and heard meanwhile.
TEST(Engines, MutingOneEnginesEventsLeavesTheOthersHeard) {
    World a, b;
    Journal seenA, seenB;
    Subscription sa =
        a.engine.events().Subscribe([&](const Event& e) { seenA.emplace_back(Name(e.type)); });
    Subscription sb =
        b.engine.events().Subscribe([&](const Event& e) { seenB.emplace_back(Name(e.type)); });
    // Muting applies to one engine's stream, so the two writes below are the same apart from the
    // engine they go to.
    a.engine.events().Mute(true);
    EXPECT_TRUE(a.engine.events().Muted());
    EXPECT_FALSE(b.engine.events().Muted());
    a.engine.prefs().SetInt("k", 1);
    b.engine.prefs().SetInt("k", 1);
    a.engine.events().Mute(false);
    // This second write is the one a hears, which also shows that the subscription survives being
    // muted.
    a.engine.prefs().SetInt("k", 2);
    EXPECT_EQ(seenA, (Journal{"pref"})) << "the write while muted is not heard";
    EXPECT_EQ(seenB, (Journal{"pref"}));
}

}  // namespace
}  // namespace ds::test
