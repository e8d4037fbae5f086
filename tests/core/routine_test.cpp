/*
 * Tests the wait queue and the coroutine scheduler against simple models, then the rules that tie
 * routines, operations and delayed calls to the component they belong to. The two model tests give
 * the same random input to the engine and to plain vectors and compare the results after each
 * frame. The later tests start or refuse something on small components, step the world a few
 * frames and read the journals and handles those components filled. A routine's first step runs
 * inside StartRoutine, before the handle is returned, and several checks depend on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/log.h"
#include "core/routine.h"
#include "fixture.h"

namespace ds::test {
namespace {

// The queue against the obvious model: every entry, sorted by (wake, seq) when popped.
TEST(WaitQueue, PopsWhatASortedListWouldInTheSameOrder) {
    // An infinite wake is never due, because the limits used here are finite. Such entries stay in
    // both the queue and the model to the end, so the size check covers them as well.
    const double kInf = std::numeric_limits<double>::infinity();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        WaitQueue q;
        std::vector<WaitQueue::Entry> model;
        std::uint64_t seq = 0;
        // Near 1e6 neighbouring doubles are about 1.2e-10 apart, so adding 1e-12 leaves the time
        // unchanged: that wait then ties with a wait of 0 and only seq separates them.
        double now = seed % 3 == 0 ? 1e6 : 0;  // also far from zero
        // A few lengths repeat (so wakes tie), the rest are anything from nothing to beyond the
        // calendar's span.
        const double lengths[] = {0, 1e-12, 0.02, 0.05, 0.1, 1.0 / 60, 0.5, 31.99, 32, 40, kInf};
        for (int frame = 0; frame < 400; ++frame) {
            int pushes = static_cast<int>(rng() % 40);
            for (int i = 0; i < pushes; ++i) {
                double t;
                // Half the pushes take a fixed length, a quarter a short random one and a quarter
                // a long one. The fixed lengths matter most, since random ones would hardly ever
                // tie.
                switch (rng() % 4) {
                    case 0:
                    case 1:
                        t = lengths[rng() % std::size(lengths)];
                        break;
                    case 2:
                        // The standard fixes the numbers of mt19937 but not those of the
                        // distributions, so a failing seed is sure to repeat only with the same
                        // standard library.
                        t = std::uniform_real_distribution<double>(0, 2)(rng);
                        break;
                    default:
                        t = std::uniform_real_distribution<double>(0, 100)(rng);
                        break;
                }
                // seq is unique within a seed's run, so comparing seq alone later identifies the
                // entry. The last two values are only carried along and play no part in the
                // expected order.
                WaitQueue::Entry e{now + t, seq++, static_cast<std::uint32_t>(i), 1};
                q.Push(e);
                model.push_back(e);
            }
            // Frames of one size, of none (time scale 0), short, and long jumps.
            switch (rng() % 8) {
                case 0:
                    break;
                case 1:
                    now += std::uniform_real_distribution<double>(0, 50)(rng);
                    break;
                case 2:
                    now += 1e-10;
                    break;
                default:
                    now += 1.0 / 60;
                    break;
            }
            // The small margin absorbs rounding in frame times that are sums of many steps: three
            // steps of 1/60 may fall a hair short of 0.05, and the wait should still end in that
            // frame.
            const double limit = now + 1e-9;
            std::vector<WaitQueue::Entry> got;
            q.PopDue(limit, got);
            std::stable_sort(model.begin(), model.end(),
                             [](const auto& a, const auto& b) { return a.seq < b.seq; });
            std::vector<WaitQueue::Entry> want;
            // The predicate also collects what it removes. This works because each element is
            // tested exactly once, and the entry is copied into want before the vector closes the
            // gap.
            std::erase_if(model, [&](const WaitQueue::Entry& e) {
                if (e.wake > limit) return false;
                want.push_back(e);
                return true;
            });
            std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
                return a.wake != b.wake ? a.wake < b.wake : a.seq < b.seq;
            });
            // This has to be an ASSERT: the loop below indexes want by the size of got, so going
            // on with unequal sizes could read past the end.
            ASSERT_EQ(got.size(), want.size()) << "frame " << frame;
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i].seq, want[i].seq) << "frame " << frame << ", entry " << i;
            // Equal sizes after the pop show that no waiting entry was lost or kept twice, which
            // the popped list alone would not reveal until much later.
            ASSERT_EQ(q.size(), model.size());
        }
    }
}

// The scheduler against a model of the rule: a wait begun in frame f at game time T for t
// resumes in the first later frame whose time is >= T + t, ties in the order the waits began.
class Walker : public Component {
  public:
    DS_COMPONENT(Walker)
    std::vector<int> resumed;
    std::vector<std::pair<int, std::vector<double>>> toStart;  // started by the next Update
    void Update() override {
        // Each routine runs to its first Wait inside this call, so that wait begins in the current
        // frame at the current game time. Walk takes its vector by value, so clearing toStart
        // afterwards cannot touch a running plan.
        for (auto& [id, plan] : toStart) StartRoutine("walk", &Walker::Walk, id, plan);
        toStart.clear();
    }
    Routine Walk(int id, std::vector<double> waits) {
        // One id is logged per finished wait. The next wait is begun in the same step, so it
        // counts from the time of the frame that resumed the routine.
        for (double t : waits) {
            co_await Wait(t);
            resumed.push_back(id);
        }
    }
};

TEST(WaitQueue, TheSchedulerResumesInTheOrderOfTheModel) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // The -1 checks that a negative wait acts like 0. The steps below average about 0.092 s,
        // so 600 frames cover roughly 55 s and a wait of 40 begun early can still end.
        const double lengths[] = {0, 1e-12, 0.01, 1.0 / 60, 0.05, 0.1, 0.3, 40, -1};
        World w;
        auto& walker = w.engine.CreateObject("w").AddComponent<Walker>();
        // The model holds one of these for each routine that still has a wait to finish. frame is
        // the frame in which that wait began.
        struct Pending {
            int id;
            std::size_t next;  // index of its next wait
            double wake;
            std::uint64_t seq, frame;
        };
        std::vector<std::vector<double>> plans;
        std::vector<Pending> pending;
        std::uint64_t seq = 0;
        double now = 0;
        // Begun between frames (at the last frame's time) or inside a frame's Update.
        auto plan = [&](std::uint64_t frame) {
            const int id = static_cast<int>(plans.size());
            std::vector<double> p(1 + rng() % 12);
            for (double& t : p)
                t = rng() % 3 ? lengths[rng() % std::size(lengths)]
                              : std::uniform_real_distribution<double>(0, 1)(rng);
            plans.push_back(p);
            // The first wait is already under way, hence next is 1; p[0] exists because a plan has
            // 1 to 12 waits. seq must be given out in the order the real waits begin, or ties
            // would be predicted wrongly.
            pending.push_back({id, 1, now + std::max(p[0], 0.0), seq++, frame});
            return std::pair{id, p};
        };
        for (int i = 0; i < 300; ++i) {
            // Frame 0 stands for the time before the first step, so even the zero waits of these
            // routines may resume in frame 1.
            auto [id, p] = plan(0);
            walker.StartRoutine("walk", &Walker::Walk, id, p);
        }
        std::vector<int> want;
        for (std::uint64_t frame = 1; frame <= 600; ++frame) {
            const double steps[] = {1.0 / 60, 1.0 / 60, 1.0 / 60, 0, 1e-10, 0.5};
            const double dt = steps[rng() % std::size(steps)];
            // The time moves on before the new plans are made, because Update already sees the new
            // frame's time and their waits count from it.
            now += dt;
            // These plans get their seq before the waits renewed further down. The model thus
            // expects Update to run ahead of the routines resumed in the same frame.
            for (unsigned k = rng() % 4; k > 0; --k) walker.toStart.push_back(plan(frame));
            w.engine.Step(dt);
            std::vector<Pending> due;
            std::erase_if(pending, [&](const Pending& p) {
                // The frame test keeps a wait of 0 begun in this frame's Update from ending at
                // once: it is due at this very time, yet resumes in the next frame at the
                // earliest, even if that step is 0.
                if (p.frame >= frame || p.wake > now + 1e-9) return false;
                due.push_back(p);
                return true;
            });
            std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
                return a.wake != b.wake ? a.wake < b.wake : a.seq < b.seq;
            });
            for (const Pending& p : due) {
                want.push_back(p.id);
                const auto& plan = plans[static_cast<std::size_t>(p.id)];
                // The new wait counts from now and not from the old wake. With steps of 1/60, a
                // wait of 0.01 ends at 0.0167; a second one is then due at 0.0267 and ends in the
                // frame at 0.0333, not the one at 0.02.
                if (p.next < plan.size())
                    pending.push_back(
                        {p.id, p.next + 1, now + std::max(plan[p.next], 0.0), seq++, frame});
            }
            // Both lists grow over the whole run, so this compares the full history. Stopping at
            // the first difference names the frame where the order went wrong.
            ASSERT_EQ(walker.resumed, want) << "frame " << frame;
        }
        EXPECT_GT(want.size(), 1000u);  // the model did not just agree on nothing
    }
}

// ---- routines tied to their owner -----------------------------------------------------------

using Journal = std::vector<std::string>;

class Owner : public Component {
  public:
    DS_COMPONENT(Owner)
    DS_NAME(Echo);
    // Gives the class a constant, here kBoss, that the tests pass as the routine's name.
    DS_NAME(Boss);
    DS_NAME(Reporter);
    Journal log;

    Routine Echo(std::string text, double t) {
        co_await Wait(t);
        log.push_back(text);  // a copy of its own: the caller's temporary is long gone
    }
    Routine ByReference(const std::string& text);  // declared only: a body does not compile
    Routine Boss() {
        // This step runs inside StartRoutine, so seen is set before the caller has its handle. The
        // test compares the two.
        seen = CurrentRoutine();
        StopAllRoutinesExcept(CurrentRoutine());  // every routine of this component but me
        co_await Wait(0.05);
        log.push_back("boss done");
    }
    /// Starts `other`'s Reporter from inside a routine of this one.
    Routine StartsAnother(Owner* other) {
        // Waiting a frame first makes the scheduler resume this routine, so the start below
        // happens during a frame and not inside the test's own StartRoutine call.
        co_await NextFrame();
        other->StartRoutine(kReporter, &Owner::Reporter, this);
    }
    // Ends in its first step, while the routine that started it is still in the middle of its own.
    // That is the one moment when both components have a current routine.
    Routine Reporter(Owner* outer) {
        mine = CurrentRoutine();
        theirs = outer->CurrentRoutine();
        co_return;
    }
    void Bump() { ++bumps; }
    void Label(std::string s) { log.push_back(s); }
    void Count(int n) { bumps += n; }
    void Hidden() { log.push_back("hidden"); }  // no operation: only a delayed call reaches it
    void Operations(OperationTable& t) override {
        t.Add("Bump", &Owner::Bump);
        t.Add("Label", &Owner::Label);
        t.Add("Count", &Owner::Count);
        t.Add("Twice", [this] { bumps += 2; });
    }
    RoutineHandle seen, mine, theirs;
    int bumps = 0;
};

// A component unrelated to Owner, used to offer members of the wrong class. Poke has an operation
// name that a refusal can print, while Quiet has none.
class Stranger : public Component {
  public:
    DS_COMPONENT(Stranger)
    Routine Step() { co_return; }
    void Poke() {}
    void Quiet() {}  // no operation
    void Operations(OperationTable& t) override { t.Add("Poke", &Stranger::Poke); }
};

// What the member form accepts is decided at compile time.
template <class M, class... A>
concept Startable = requires(Owner& o, M m, A... a) {
    // Inside a requires expression a call that does not fit gives false instead of stopping the
    // build, so a test can check that it is rejected.
    o.StartRoutine("r", m, a...);
};

// What the compiler makes of a coroutine returning Routine with these parameters, a member's
// object first: only Routine's own promise compiles.
template <class... P>
constexpr bool kCompiles =
    std::is_same_v<typename std::coroutine_traits<Routine, P...>::promise_type,
                   Routine::promise_type>;

TEST(RoutineOwner, AReferenceParameterOfAnyRoutineDoesNotCompile) {
    // A member's object (or a free function's component, which looks the same) comes by
    // reference; nothing else does.
    EXPECT_TRUE((kCompiles<Owner&, std::string, double>));
    EXPECT_TRUE((kCompiles<const Owner&, Owner*>));
    EXPECT_FALSE((kCompiles<Owner&, const std::string&>));
    EXPECT_FALSE((kCompiles<Owner&, std::string, std::string&&>));
    EXPECT_FALSE((kCompiles<Owner&, Owner&>));
    // Free functions of anything else (refused when started) take values only.
    EXPECT_TRUE((kCompiles<>));
    EXPECT_TRUE((kCompiles<Journal*, int>));
    EXPECT_FALSE((kCompiles<const std::string&>));
    EXPECT_FALSE((kCompiles<Journal&>));
    // Only the first position may hold a component reference; one in second place does not excuse
    // the reference before it.
    EXPECT_FALSE((kCompiles<const int&, Owner&>));
    EXPECT_FALSE((kCompiles<Owner&&>));
}

TEST(RoutineOwner, AReferenceParameterDoesNotCompileThroughTheMemberForm) {
    // decltype does not evaluate its operand, so ByReference needs no body here.
    EXPECT_FALSE((Startable<decltype(&Owner::ByReference), std::string>));
    EXPECT_TRUE((Startable<decltype(&Owner::Echo), std::string, double>));

    World w;
    auto& o = w.engine.CreateObject("o").AddComponent<Owner>();
    // The string argument is a temporary that dies with this statement, while the routine logs it
    // about 0.05 s later. Forty characters are more than the usual small-string buffer, so the
    // text lives on the heap and a dangling reference would be likely to show.
    EXPECT_TRUE(o.StartRoutine(Owner::kEcho, &Owner::Echo, std::string(40, 'x'), 0.05).IsValid());
    w.Frames(5);
    EXPECT_EQ(o.log, Journal{std::string(40, 'x')});
}

Routine FreeRoutine(Journal* j) {
    j->push_back("free ran");
    co_return;
}

TEST(RoutineOwner, ACoroutineNotAMemberOfTheStartingComponentIsRefusedUnrun) {
    Journal ran;
    auto lambda = [&ran]() -> Routine {
        ran.push_back("lambda ran");
        co_return;
    };
    struct Case {
        const char* name;
        std::function<RoutineHandle(Owner& self, Owner& other, Stranger& stranger)> start;
        std::vector<std::string> logged;  // fragments of the refusal line
    };
    const Case cases[] = {
        {"another component's",
         [](Owner& self, Owner& other, Stranger&) {
             // Calling other.Echo makes a coroutine whose object is `other`; handing it to self is
             // what must be refused.
             return self.StartRoutine("Foreign", other.Echo("other", 0.1));
         },
         {"'Foreign'", "Owner 'self'", "coroutine of Owner 'other'"}},
        {"another class's",
         [](Owner& self, Owner&, Stranger& s) { return self.StartRoutine("Strange", s.Step()); },
         {"'Strange'", "coroutine of Stranger 'stranger'"}},
        {"a lambda's",
         [&lambda](Owner& self, Owner&, Stranger&) {
             return self.StartRoutine("Lambda", lambda());
         },
         {"'Lambda'", "Owner 'self'", "not a member coroutine"}},
        {"a free function's",
         [&ran](Owner& self, Owner&, Stranger&) {
             return self.StartRoutine("Free", FreeRoutine(&ran));
         },
         {"'Free'", "not a member coroutine"}},
        {"a member of a class it is not",
         [](Owner& self, Owner&, Stranger&) { return self.StartRoutine("Step", &Stranger::Step); },
         {"'Step'", "Owner 'self'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        auto& self = w.engine.CreateObject("self").AddComponent<Owner>();
        auto& other = w.engine.CreateObject("other").AddComponent<Owner>();
        auto& stranger = w.engine.CreateObject("stranger").AddComponent<Stranger>();
        // Created after the objects, so the single line expected below can only come from the
        // refused start.
        LogCapture logs;
        EXPECT_FALSE(c.start(self, other, stranger).IsValid());
        ASSERT_EQ(logs.Lines().size(), 1u);
        for (const std::string& f : c.logged) EXPECT_TRUE(logs.Contains(f)) << f;
        // A refused coroutine must not stay with the scheduler, not even suspended.
        EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);
        // Ten frames are about 0.167 s, beyond the 0.1 s wait of Echo, so a coroutine kept by
        // mistake would have logged by now.
        w.Frames(10);
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(other.log.empty());
    }
}

TEST(RoutineOwner, ARoutineNamesItselfAndStopsAllTheOthers) {
    World w;
    auto& o = w.engine.CreateObject("o").AddComponent<Owner>();
    EXPECT_FALSE(o.CurrentRoutine().IsValid());  // no routine runs now
    o.StartRoutine("a", &Owner::Echo, std::string("a"), 0.1);
    o.StartRoutine("b", &Owner::Echo, std::string("b"), 0.1);
    // By the time this returns, Boss has run to its first wait and has already stopped a and b.
    RoutineHandle boss = o.StartRoutine(Owner::kBoss, &Owner::Boss);
    EXPECT_EQ(o.seen, boss);
    EXPECT_TRUE(o.IsRoutineRunning(Owner::kBoss));
    EXPECT_FALSE(o.IsRoutineRunning("a"));
    EXPECT_FALSE(o.IsRoutineRunning("b"));
    w.Frames(10);
    EXPECT_EQ(o.log, Journal{"boss done"});
    EXPECT_EQ(w.engine.scheduler().LiveCount(), 0u);

    // From inside another component's first step, each names its own routine.
    auto& p = w.engine.CreateObject("p").AddComponent<Owner>();
    RoutineHandle outer = o.StartRoutine("outer", &Owner::StartsAnother, &p);
    w.Frames(2);
    // Reporter has ended by now, so a valid handle says that a routine was named, not that it
    // still runs.
    EXPECT_TRUE(p.mine.IsValid());
    EXPECT_NE(p.mine, outer);
    // While p's routine runs nested inside o's, o still reports its own and not the innermost one.
    EXPECT_EQ(p.theirs, outer);
}

TEST(RoutineOwner, ARefusalNamesTheClassAndTheMemberReadably) {
    struct Case {
        const char* name;
        std::function<void(Owner& o)> refused;
        const char* line;
    };
    const Case cases[] = {
        {"a routine", [](Owner& o) { o.StartRoutine("Step", &Stranger::Step); },
         "routine 'Step' refused on Owner 'o': the member given is of Stranger, which this is not"},
        {"a delayed call of an operation", [](Owner& o) { o.Invoke(&Stranger::Poke, 0.1); },
         "delayed call 'Poke' refused on Owner 'o': the member given is of Stranger, which this "
         "is not"},
        {"a delayed call of a member that is no operation",
         [](Owner& o) { o.Invoke(&Stranger::Quiet, 0.1); },
         "delayed call of a Stranger member refused on Owner 'o': the member given is of "
         "Stranger, which this is not"},
        {"an operation",
         [](Owner& o) {
             // The table is given its component, so Add can check the member's class at once and
             // log the refusal without any call being made.
             OperationTable t(&o);
             t.Add("Poke", &Stranger::Poke);
         },
         "operation 'Poke' of Owner 'o' not bound: its member is of Stranger, which this is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        auto& o = w.engine.CreateObject("o").AddComponent<Owner>();
        LogCapture logs;
        c.refused(o);
        // The whole log is compared, so a second line would fail the test just as a changed
        // wording would.
        EXPECT_EQ(logs.Lines(), std::vector<std::string>{c.line});
        EXPECT_FALSE(o.IsInvoking(""));
    }
}

// ---- typed operations and member delayed calls ---------------------------------------------

TEST(TypedOperations, AMemberBindsWithItsArgumentAndATableOfNoComponentOnlyLists) {
    World w;
    auto& o = w.engine.CreateObject("o").AddComponent<Owner>();
    EXPECT_TRUE(o.CallOperation("Bump"));
    EXPECT_TRUE(o.CallOperation("Count", 3));
    EXPECT_TRUE(o.CallOperation("Label", std::string("hello")));
    EXPECT_TRUE(o.CallOperation("Twice"));  // lambdas still bind
    // 1 from Bump, 3 from Count and 2 from Twice.
    EXPECT_EQ(o.bumps, 6);
    EXPECT_EQ(o.log, Journal{"hello"});
    EXPECT_EQ(o.operations().ArgKind("Count"), 1u);
    EXPECT_EQ(o.operations().ArgKind("Label"), 4u);

    OperationTable loose;
    o.Operations(loose);
    EXPECT_EQ(loose.Names(), (std::vector<std::string>{"Bump", "Label", "Count", "Twice"}));
    LogCapture logs;
    (*loose.Find("Bump"))({});
    // The loose table has no component to call Bump on, so the count stays at 6 and the call only
    // leaves a log line.
    EXPECT_EQ(o.bumps, 6);
    EXPECT_TRUE(logs.Contains("'Bump'"));
}

TEST(MemberDelayedCalls,
     RunAfterTheirDelayCancelByMemberSurviveDeactivationAndEndWithTheComponent) {
    World w;
    GameObject& obj = w.engine.CreateObject("o");
    auto& o = obj.AddComponent<Owner>();
    w.Frames(1);
    o.Invoke(&Owner::Hidden, 0.05);
    o.Invoke(&Owner::Bump, 0.05);
    EXPECT_TRUE(o.IsInvoking(&Owner::Hidden));
    EXPECT_FALSE(o.IsInvoking("Hidden"));  // by name it is nothing: no operation has that name
    EXPECT_TRUE(o.IsInvoking(""));         // but it counts among all of them
    obj.SetActive(false);
    w.Frames(3);  // game time 4/60 >= 1/60 + 0.05
    EXPECT_EQ(o.log, Journal{"hidden"});
    EXPECT_EQ(o.bumps, 1);
    EXPECT_FALSE(o.IsInvoking(&Owner::Hidden));

    o.Invoke(&Owner::Hidden, 0.1);
    o.Invoke(&Owner::Bump, 0.1);
    o.CancelInvoke(&Owner::Hidden);  // that one only
    EXPECT_FALSE(o.IsInvoking(&Owner::Hidden));
    EXPECT_TRUE(o.IsInvoking(&Owner::Bump));
    // Ten frames pass the 0.1 s delay: Bump goes from 1 to 2, and the cancelled Hidden adds no
    // second entry.
    w.Frames(10);
    EXPECT_EQ(o.log, Journal{"hidden"});
    EXPECT_EQ(o.bumps, 2);

    o.Invoke(&Owner::Bump, 0.1);
    o.CancelInvoke();
    EXPECT_FALSE(o.IsInvoking(&Owner::Bump));

    LogCapture logs;
    o.Invoke(&Stranger::Poke, 0.1);  // a member of a class it is not
    EXPECT_FALSE(o.IsInvoking(&Stranger::Poke));
    EXPECT_TRUE(logs.Contains("Owner 'o'"));

    o.Invoke(&Owner::Hidden, 0.1);
    // The pending call still has 0.1 s to go when its component is destroyed.
    w.engine.Destroy(&obj);
    w.Frames(20);  // would call into freed memory if the call outlived it (ASan run)
}

}  // namespace
}  // namespace ds::test
