/*
 * Steps the engine frame by frame and compares what components logged or counted with the exact
 * order and frame expected. A typical test builds a fresh World, puts a Recorder or a Timed on an
 * object, acts between calls of Frames and then reads the journal. A default frame is 1/60 s, so a
 * delay turns into a frame number that can be worked out by hand. Journals given to a Recorder are
 * declared before their World, because the component writes through a raw pointer until teardown.
 * Later tests cover scene changes, the object tree, transforms, URL opening and events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string_view>

#include "core/events.h"
#include "core/log.h"
#include "fixture.h"

namespace ds::test {
namespace {

using Journal = std::vector<std::string>;

// The journal is cleared after each stage, so each comparison holds only the callbacks that stage
// caused. Activation goes object by object from the parent down, with Awake and OnEnable together
// for one object before the next one starts.
TEST(Lifecycle, OrderOfCallbacksAcrossActivationStartAndDestroy) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    GameObject& parent = w.engine.CreateObject("parent");
    GameObject& child = w.engine.CreateObject("child", &parent);
    parent.SetActive(false);
    parent.AddComponent<Recorder>(&j, "p");
    child.AddComponent<Recorder>(&j, "c");
    EXPECT_TRUE(j.empty()) << "no Awake on an inactive object";

    parent.SetActive(true);
    EXPECT_EQ(j, (Journal{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable"}));
    j.clear();

    // Activation alone does not call Start; it takes a frame to reach it, again parent first.
    w.Frames(1);
    EXPECT_EQ(j, (Journal{"p.Start", "c.Start"}));
    j.clear();

    parent.SetActive(false);
    parent.SetActive(true);
    EXPECT_EQ(j, (Journal{"p.OnDisable", "c.OnDisable", "p.OnEnable", "c.OnEnable"}))
        << "Awake and Start happen once";
    j.clear();

    w.engine.Destroy(&parent);
    EXPECT_TRUE(j.empty()) << "destruction waits for the end of the frame";
    w.Frames(1);
    // Disabling runs from the parent down but OnDestroy from the child up, so the parent's
    // OnDestroy comes after the child's. Destroying the parent takes the child with it, which is
    // why the child can no longer be found.
    EXPECT_EQ(j, (Journal{"p.OnDisable", "c.OnDisable", "c.OnDestroy", "p.OnDestroy"}));
    EXPECT_EQ(w.engine.FindAny("child"), nullptr);
}

TEST(Lifecycle, ActivatingAPanelInsideACallbackRunsItsOnEnableAtOnce) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    GameObject& panel = w.engine.CreateObject("panel");
    panel.SetActive(false);
    panel.AddComponent<Recorder>(&j, "panel");
    GameObject& button = w.engine.CreateObject("button");
    auto& r = button.AddComponent<Recorder>(&j, "button");
    // Lets the button's Awake, OnEnable and Start pass before the clear, so the journal then holds
    // the panel's entries alone. The panel is inactive and adds nothing yet.
    w.Frames(1);
    j.clear();
    bool once = true;
    r.onUpdate = [&] {
        // The exchange hands back true once and false from then on, so the second frame does not
        // activate the panel again or add more markers.
        if (!std::exchange(once, false)) return;
        j.push_back("before");
        panel.SetActive(true);
        j.push_back("after");
    };
    w.Frames(1);
    // The panel's entries lie between the two markers, which shows that SetActive makes these
    // calls before it returns instead of queueing them.
    EXPECT_EQ(j, (Journal{"before", "panel.Awake", "panel.OnEnable", "after"}));
    j.clear();
    w.Frames(1);
    EXPECT_EQ(j, (Journal{"panel.Start"})) << "started in the next frame's start phase";
}

TEST(Lifecycle, UpdateRunsOnlyWhileLiveAndDisablingMidPhaseIsSafe) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    std::vector<Recorder*> rs;
    for (int i = 0; i < 4; ++i)
        rs.push_back(
            &w.engine.CreateObject("o" + std::to_string(i)).AddComponent<Recorder>(&j, "r"));
    // Brings each of the four recorders to one update, the base for the counts below.
    w.Frames(1);
    int lastUpdates = 0;  // rs[3] is freed at the end of the frame: count from inside
    rs[3]->onUpdate = [&] { ++lastUpdates; };
    // The first one disables a later one and destroys another during the same Update walk.
    rs[0]->onUpdate = [&] {
        // Both targets come later in the walk than rs[0]. The disabled one is skipped in this very
        // frame and stays at 1 update, while the destroyed one still gets its turn.
        rs[2]->SetEnabled(false);
        w.engine.Destroy(&rs[3]->gameObject());
    };
    w.Frames(1);
    EXPECT_EQ(rs[1]->updates, 2);
    EXPECT_EQ(rs[2]->updates, 1);
    EXPECT_EQ(lastUpdates, 1) << "destroyed at the end of the frame, updated until then";
    // The callback reaches through rs[3], which is freed by now, so it must go before another
    // frame runs.
    rs[0]->onUpdate = nullptr;
    w.Frames(2);
    EXPECT_EQ(rs[2]->updates, 1);
    rs[2]->SetEnabled(true);
    w.Frames(1);
    EXPECT_EQ(rs[2]->updates, 2);
    // The first recorder stays enabled throughout, so its late updates match its updates: 1 + 1 +
    // 2 + 1 = 5 of each.
    EXPECT_EQ(rs[0]->lateUpdates, rs[0]->updates);
}

TEST(FrameLoop, FixedStepsFollowGameTimeAndStopAtTimeScaleZero) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    auto& r = w.engine.CreateObject("o").AddComponent<Recorder>(&j, "r");
    // Frames and fixed steps do not line up: 60 frames of 1/60 s hold 50 steps of 1/50 s, so some
    // frames run no fixed step.
    w.Frames(60);  // one game second at 50 fixed steps a second
    EXPECT_EQ(r.fixedUpdates, 50);
    w.engine.SetTimeScale(0);
    w.Frames(30);
    EXPECT_EQ(r.fixedUpdates, 50);
    EXPECT_EQ(r.updates, 90) << "frames go on at time scale 0";
    // Time has stood still for the last 30 frames. The tolerance allows for the rounding of 60
    // added frame lengths.
    EXPECT_NEAR(w.engine.time(), 1.0, 1e-9);
}

// ---- routines ------------------------------------------------------------------------------

class Timed : public Component {
  public:
    DS_COMPONENT(Timed)
    Journal log;
    Journal* mirror = nullptr;  // outlives the component, for tests that destroy it
    // The mirror gets its copy first, because the line is moved into the component's own log
    // afterwards.
    void Note(std::string line) {
        if (mirror) mirror->push_back(line);
        log.push_back(std::move(line));
    }
    // The tag is taken by value so that the coroutine frame owns it: the caller's string may be
    // gone when the routine resumes. The frame count in each line lets a test check exactly when
    // each half ran.
    Routine Waiter(std::string tag, double t) {
        Note(tag + ":begin@" + std::to_string(engine().frameCount()));
        co_await Wait(t);
        Note(tag + ":end@" + std::to_string(engine().frameCount()));
    }
    // Logs before it waits, so n = 3 gives lines in the starting call and in the next two frames.
    // The routine itself ends one frame later, when its third wait is over.
    Routine Stepper(std::string tag, int n) {
        for (int i = 0; i < n; ++i) {
            Note(tag + std::to_string(i));
            co_await NextFrame();
        }
    }
    Routine SelfStopper() {
        Note("a");
        StopThem();  // through a call it makes
        Note("b");   // runs on until the next suspension
        co_await Wait(0.1);
        Note("never");
    }
    void StopThem() { StopAllRoutines(); }
    Routine Outer() {
        Note("outer");
        // The inner routine starts at once and logs its first line before control goes back to the
        // caller. The line after this one runs only when the inner routine has finished.
        co_await Waiter("inner", 0.05);
        Note("outer-done");
    }
};

TEST(Routines, FirstStepRunsInsideTheStartingCallAndResumesAtTheFirstFrameAtOrAfterTheWait) {
    struct Case {
        double wait;
        int resumeFrame;  // started in frame 1's Update (game time 1/60)
    };
    // Frame k has game time k/60: a wait of t resumes at the first k with k/60 >= 1/60 + t,
    // and never in the frame that started it.
    const Case cases[] = {{-1.0, 2}, {std::nan(""), 2}, {0.0, 2}, {0.001, 2}, {1.0 / 60, 2},
                          {0.02, 3}, {0.05, 4},         {0.1, 7}, {1.0, 61}};
    for (const Case& c : cases) {
        World w;
        auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
        // Puts the start at frame 1 and game time 1/60, the base for the expected frames. A wait
        // of 0.02 ends at about 0.0367, after frame 2 (0.0333) and before frame 3 (0.05), so it
        // resumes in frame 3.
        w.Frames(1);
        t.StartRoutine("w", t.Waiter("w", c.wait));
        ASSERT_EQ(t.log.size(), 1u) << "first step is synchronous";
        // Long enough for the longest case, which ends in frame 61. Waits of 0.05, 0.1 and 1.0 are
        // whole numbers of frames (3, 6 and 60), so a rounding slip in the time comparison would
        // show as a resume one frame late.
        w.Frames(70);
        // Stops the test here if the routine did not resume, since the next line reads the second
        // entry.
        ASSERT_EQ(t.log.size(), 2u);
        EXPECT_EQ(t.log[1], "w:end@" + std::to_string(c.resumeFrame)) << "wait " << c.wait;
    }
}

TEST(Routines, TimeScaleZeroFreezesGameTimeWaitsButNotFrameWaits) {
    World w;
    auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
    t.StartRoutine("w", t.Waiter("w", 0.1));
    t.StartRoutine("s", t.Stepper("s", 3));
    w.engine.SetTimeScale(0);
    w.Frames(100);
    // The stepper needs only frames and is through after three of them, while the waiter has made
    // no progress in 100.
    EXPECT_EQ(t.log, (Journal{"w:begin@0", "s0", "s1", "s2"}));
    w.engine.SetTimeScale(1);
    w.Frames(6);
    // The whole wait is still ahead after the freeze: 0.1 s is 6 frames, counted from frame 100.
    EXPECT_EQ(t.log.back(), "w:end@106");
}

TEST(Routines, TwoRoutinesInterleaveOnlyAtTheirWaits) {
    World w;
    auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
    t.StartRoutine("a", t.Stepper("a", 3));
    t.StartRoutine("b", t.Stepper("b", 3));
    w.Frames(3);
    // Each routine takes its first step in its own StartRoutine call. After that each frame
    // resumes both in the order they were started.
    EXPECT_EQ(t.log, (Journal{"a0", "b0", "a1", "b1", "a2", "b2"}));
}

TEST(Routines, StoppingTheRunningRoutineFromInsideIsSafe) {
    World w;
    auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
    t.StartRoutine("other", t.Waiter("other", 0.05));
    // The stop happens during the first step, while StartRoutine is still running the coroutine.
    // Its frame must therefore outlive the stop until it suspends, or logging "b" would touch
    // freed memory.
    t.StartRoutine("self", t.SelfStopper());
    w.Frames(30);
    EXPECT_EQ(t.log, (Journal{"other:begin@0", "a", "b"}));
    // Zero shows that the stopped routines were also released, the running one included, and do
    // not merely stay silent.
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
}

TEST(Routines, StopByNameAndStopAllExcept) {
    World w;
    auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
    t.StartRoutine("keep", t.Waiter("keep", 0.05));
    t.StartRoutine("drop", t.Waiter("drop", 0.05));
    t.StartRoutine("drop2", t.Waiter("drop2", 0.05));
    t.StopRoutine("drop2");
    EXPECT_FALSE(t.IsRoutineRunning("drop2"));
    t.StopAllRoutinesExcept({"keep"});
    EXPECT_TRUE(t.IsRoutineRunning("keep"));
    EXPECT_FALSE(t.IsRoutineRunning("drop"));
    w.Frames(10);
    EXPECT_EQ(t.log.back(), "keep:end@3");
    // Three begin lines and one end line: neither of the dropped routines got past its wait.
    EXPECT_EQ(t.log.size(), 4u);
}

TEST(Routines, EndWhenTheirObjectIsDeactivatedOrDestroyed) {
    World w;
    GameObject& parent = w.engine.CreateObject("p");
    auto& t = w.engine.CreateObject("o", &parent).AddComponent<Timed>();
    t.StartRoutine("w", t.Waiter("w", 0.05));
    t.SetEnabled(false);  // disabling the component alone keeps its routines
    // Switching off the parent is enough to end a routine on the child, and switching it on again
    // does not bring the routine back. The wait would have ended in frame 3, well within the ten
    // frames run.
    parent.SetActive(false);
    parent.SetActive(true);
    w.Frames(10);
    EXPECT_EQ(t.log, (Journal{"w:begin@0"}));

    Journal after;
    // The component and its own log are freed with the object, so what happened is read from the
    // mirror instead.
    t.mirror = &after;
    t.StartRoutine("x", t.Waiter("x", 0.05));
    w.engine.Destroy(&parent);
    w.Frames(10);
    EXPECT_EQ(after, (Journal{"x:begin@10"}));
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
}

TEST(Routines, AwaitingAnotherRoutineRunsItToItsEnd) {
    World w;
    auto& t = w.engine.CreateObject("o").AddComponent<Timed>();
    t.StartRoutine("outer", t.Outer());
    // The inner wait of 0.05 s ends in frame 3, so two frames show nothing new. In the next two
    // the inner routine ends and the outer one goes on in that same frame.
    w.Frames(2);
    EXPECT_EQ(t.log, (Journal{"outer", "inner:begin@0"}));
    w.Frames(2);
    EXPECT_EQ(t.log, (Journal{"outer", "inner:begin@0", "inner:end@3", "outer-done"}));
    t.StartRoutine("outer", t.Outer());
    t.StopRoutine("outer");  // stopping the outer one frees the inner frame with it
    w.Frames(5);
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
}

TEST(Routines, NotStartedOnAnInactiveObject) {
    World w;
    LogCapture logs;
    GameObject& o = w.engine.CreateObject("o");
    auto& t = o.AddComponent<Timed>();
    o.SetActive(false);
    // Making the Routine object does not run its body; StartRoutine does that. A refused start
    // thus leaves the log empty and returns an invalid handle.
    EXPECT_FALSE(t.StartRoutine("w", t.Waiter("w", 0.1)).IsValid());
    EXPECT_TRUE(t.log.empty());
    EXPECT_TRUE(logs.Contains("inactive"));
}

// ---- delayed calls -------------------------------------------------------------------------

TEST(DelayedCalls, RunAfterTheirDelayCancelByNameAndSurviveDeactivation) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    GameObject& o = w.engine.CreateObject("o");
    auto& r = o.AddComponent<Recorder>(&j, "r");
    w.Frames(1);
    j.clear();
    // Two calls wait under one name. The first comes due in frame 4 although the object is
    // inactive by then, and the second is left for CancelInvoke to remove.
    r.Invoke("Ping", 0.05);
    r.Invoke("Ping", 0.5);
    EXPECT_TRUE(r.IsInvoking("Ping"));
    o.SetActive(false);
    w.Frames(3);  // game time 4/60 >= 1/60 + 0.05
    EXPECT_EQ(j, (Journal{"r.OnDisable", "r.Ping"}));
    r.CancelInvoke("Ping");
    EXPECT_FALSE(r.IsInvoking("Ping"));
    // The second call was due in frame 31, so these frames would add a third entry if it were
    // still queued.
    w.Frames(60);
    EXPECT_EQ(j.size(), 2u);

    LogCapture logs;
    // An unknown name is reported when Invoke is called, not when the delay is over, and nothing
    // is queued.
    r.Invoke("NoSuchOperation", 0.1);
    EXPECT_TRUE(logs.Contains("NoSuchOperation"));
    EXPECT_FALSE(r.IsInvoking("NoSuchOperation"));
}

TEST(DelayedCalls, EndWithTheirComponent) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    GameObject& o = w.engine.CreateObject("o");
    auto& r = o.AddComponent<Recorder>(&j, "r");
    // Due in frame 6, but the object is freed at the end of frame 1.
    r.Invoke("Ping", 0.1);
    w.engine.Destroy(&o);
    w.Frames(20);  // would call into freed memory if the call outlived it (ASan run)
    EXPECT_EQ(std::count(j.begin(), j.end(), "r.Ping"), 0);
}

TEST(Operations, CallByNameChecksNameAndArgument) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    auto& r = w.engine.CreateObject("o").AddComponent<Recorder>(&j, "r");
    LogCapture logs;
    EXPECT_TRUE(r.CallOperation("Add", 3));
    EXPECT_EQ(r.pinged, 3);
    // The operation takes an int, so the string is refused before its function runs and the count
    // stays 3.
    EXPECT_FALSE(r.CallOperation("Add", std::string("x")));
    EXPECT_FALSE(r.CallOperation("Missing"));
    EXPECT_EQ(r.pinged, 3);
    // One line for the wrong argument type and one for the unknown name; the successful call logs
    // nothing.
    EXPECT_EQ(logs.Lines().size(), 2u);
}

// ---- scenes --------------------------------------------------------------------------------

struct Statics {
    // Belongs to no object or scene, so a scene change must leave it at the value set in the test.
    static inline int value = 0;
};

TEST(Scenes, ChangeKeepsStaticsAndSurvivorsDestroysTheRestAndEndsTheirRoutines) {
    Journal j;  // outlives the world, whose teardown still journals
    World w;
    Timed* timed = nullptr;
    // Each entry has a name, a function that builds the scene and an optional check, empty here.
    // The entry's position is its build index, so "Mainmenu" is 1.
    w.engine.SetBuildList({{"boot",
                            [&](Engine& e) {
                                GameObject& keep = e.CreateObject("manager");
                                keep.AddComponent<Recorder>(&j, "manager");
                                e.DontDestroyOnLoad(&keep);
                                GameObject& o = e.CreateObject("local");
                                o.AddComponent<Recorder>(&j, "local");
                                timed = &o.AddComponent<Timed>();
                            },
                            {}},
                           {"Mainmenu", [&](Engine& e) { e.CreateObject("menu"); }, {}}});
    ASSERT_TRUE(w.engine.LoadSceneNow("boot"));
    // The wait lasts 30 frames and the scene changes in the second, so the routine is still
    // pending when its object goes.
    timed->StartRoutine("w", timed->Waiter("w", 0.5));
    Statics::value = 7;
    w.Frames(1);
    j.clear();

    LogCapture logs;
    // A name outside the build list is reported at the call and leaves the scene as it is.
    w.engine.LoadScene("NoSuchScene");
    EXPECT_TRUE(logs.Contains("NoSuchScene"));
    w.engine.LoadSceneAsync(1);
    EXPECT_EQ(w.engine.activeSceneName(), "boot") << "takes effect at the end of the frame";
    w.Frames(1);
    EXPECT_EQ(w.engine.activeSceneName(), "Mainmenu");
    EXPECT_EQ(w.engine.activeSceneIndex(), 1);
    // The manager adds no entry: it is neither disabled nor enabled again on its way into the new
    // scene. After this frame the pointer in timed is dangling.
    EXPECT_EQ(j, (Journal{"local.OnDisable", "local.OnDestroy"}));
    EXPECT_NE(w.engine.Find("manager"), nullptr);
    EXPECT_NE(w.engine.Find("menu"), nullptr);
    EXPECT_EQ(w.engine.FindAny("local"), nullptr);
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
    EXPECT_EQ(Statics::value, 7);
}

TEST(Scenes, AFaultyOrUnknownSceneIsLoggedAndTheCurrentOneStays) {
    World w;
    // The third field of "b" returns an error text, which makes the scene unfit to load. Index 7
    // is beyond the two entries, so both requests fail and the frame after them must not tear down
    // "a".
    w.engine.SetBuildList({{"a", [](Engine& e) { e.CreateObject("a-root"); }, {}},
                           {"b", [](Engine& e) { e.CreateObject("b-root"); },
                            [] { return std::string("field 'levels' has 3 entries"); }}});
    ASSERT_TRUE(w.engine.LoadSceneNow("a"));
    LogCapture logs;
    w.engine.LoadScene("b");
    w.engine.LoadSceneAsync(7);
    w.Frames(1);
    EXPECT_EQ(w.engine.activeSceneName(), "a");
    EXPECT_NE(w.engine.Find("a-root"), nullptr);
    EXPECT_TRUE(logs.Contains("field 'levels' has 3 entries"));
    EXPECT_TRUE(logs.Contains("build index 7"));
}

// ---- objects, transforms, device -----------------------------------------------------------

TEST(Objects, HierarchyFindAndChildren) {
    World w;
    GameObject& root = w.engine.CreateObject("Canvas");
    GameObject& panel = w.engine.CreateObject("Panel", &root);
    GameObject& text = w.engine.CreateObject("Text", &panel);
    // The path is relative to the object searched from and leaves out its own name, whereas Path()
    // below starts with the root's name.
    EXPECT_EQ(root.Find("Panel/Text"), &text);
    EXPECT_EQ(root.GetChild(0)->GetChild(0), &text);
    LogCapture logs;
    EXPECT_EQ(panel.GetChild(3), nullptr);
    EXPECT_TRUE(logs.Contains("no child 3"));
    panel.SetActive(false);
    // An object's own flag is separate from its effective state: the text is still switched on
    // itself, but its parent is not.
    EXPECT_FALSE(text.activeInHierarchy());
    EXPECT_TRUE(text.activeSelf());
    EXPECT_EQ(w.engine.Find("Text"), nullptr) << "finds active objects only";
    EXPECT_EQ(w.engine.FindAny("Text"), &text);
    EXPECT_EQ(text.Path(), "Canvas/Panel/Text");
}

TEST(Transforms, WorldAndLocalAgreeAndEulerAnglesRoundTrip) {
    World w;
    GameObject& p = w.engine.CreateObject("p");
    GameObject& c = w.engine.CreateObject("c", &p);
    p.transform().SetPosition({10, 0, 0});
    p.transform().SetEulerAngles({0, 90, 0});
    c.transform().SetLocalPosition({0, 0, 2});
    // The parent's quarter turn about y carries the child's local +z onto world +x, so the offset
    // of 2 is added to the parent's x: 10 + 2 = 12, with z at 0.
    Vec3 cw = c.transform().position();
    EXPECT_NEAR(cw.x, 12, 1e-4);
    EXPECT_NEAR(cw.z, 0, 1e-4);
    // Setting a world position must undo the parent's turn and offset. The offset (0, 5, -3)
    // becomes local (3, 5, 0), and reading it back applies the parent again.
    c.transform().SetPosition({10, 5, -3});
    Vec3 back = c.transform().position();
    EXPECT_NEAR(back.y, 5, 1e-4);
    EXPECT_NEAR(back.z, -3, 1e-4);
    for (Vec3 e : {Vec3{0, 0, 0}, Vec3{30, 45, 60}, Vec3{350, 10, 0}, Vec3{0, 270, 15}}) {
        Vec3 r = Quat::Euler(e).EulerAngles();
        // Compares rotations, not angles, because different angle triples can describe the same
        // rotation, such as 350 and -10 degrees about one axis.
        EXPECT_LT(Angle(Quat::Euler(r), Quat::Euler(e)), 0.01f) << e.x << " " << e.y << " " << e.z;
    }
}

TEST(Device, OpensOnlyPlainWebUrls) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {{"https://play.example/store?id=1", true},
                          {"HTTP://example.org", true},
                          {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"https://", false},
                          {"https://a.example/ x", false},
                          {"https://a.example/\n; rm -rf /", false},
                          {"market://details?id=x", false}};
    Device d;
    std::vector<std::string> opened;
    d.urlOpener = [&](const std::string& u) { opened.push_back(u); };
    LogCapture logs;
    int expectOpened = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(d.OpenURL(c.url), c.ok) << c.url;
        // Adds 1 for each URL that should open, 2 in all. Comparing this with the opener's calls
        // shows that a refused URL does not reach the opener, beyond merely returning false.
        expectOpened += c.ok;
    }
    EXPECT_EQ(static_cast<int>(opened.size()), expectOpened);
}

TEST(Events, LogLinesAreEventsAndSubscriptionsAreScoped) {
    World w;
    std::vector<std::string> seen;
    {
        // The subscription lasts as long as this object. It ends at the closing brace, so the
        // second log line finds no listener.
        Subscription s = w.engine.events().Subscribe([&](const Event& e) {
            if (e.type == EventType::Log) seen.push_back(e.Str("text"));
        });
        LogCapture quiet;
        Log::Info("hello {}", 42);
    }
    LogCapture quiet;
    Log::Info("not seen");
    EXPECT_EQ(seen, (std::vector<std::string>{"hello 42"}));
}

TEST(Events, EveryTypeIsFoundByItsNameAndOtherNamesAreRefused) {
    std::set<std::string_view> names;
    for (const auto& [type, name] : kEventTypes) {
        EXPECT_EQ(Name(type), name);
        EXPECT_EQ(EventTypeNamed(name), type) << name;
        // insert reports false for a name that is already in the set, which catches two types
        // sharing one name.
        EXPECT_TRUE(names.insert(name).second) << "two types are called " << name;
    }
    // The lookup is exact: a capital letter, a trailing space or a shortened name gives no match.
    for (std::string_view unknown : {"", "beep", "Level", "level ", "lev"})
        EXPECT_EQ(EventTypeNamed(unknown), std::nullopt) << "'" << unknown << "'";
}

}  // namespace
}  // namespace ds::test
