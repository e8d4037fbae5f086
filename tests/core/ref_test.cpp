// References that cannot dangle, bindings to destroyed targets, and checked designer data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/assert.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "fixture.h"

namespace ds::test {
namespace {

/// Emits a trace event and counts its own calls: shows whether a call reached it.
class Probe : public Component {
  public:
    DS_COMPONENT(Probe)
    void Beep() {
        // The count goes up on the object that really runs the call, so a test can read it to see
        // which Probe was reached; the Audio event gives the same evidence when there is no Probe
        // to ask.
        ++beeps;
        engine().events().Emit(EventType::Audio, "object", gameObject().Path());
    }
    void Operations(OperationTable& t) override {
        t.Add("Beep", [this] { Beep(); });
    }
    int beeps = 0;
};

/// A component holding designer-set references of each kind.
class Holder : public Component {
  public:
    DS_COMPONENT(Holder)
    Ref<GameObject> panel;
    Ref<Probe> probe;
    std::vector<Ref<GameObject>> levels;
    std::vector<int> prices;
    // The names passed here are the ones the tests below expect in log lines, such as "field
    // 'panel' of Holder", so renaming one breaks those expectations.
    void Fields(FieldVisitor& v) override {
        Field(v, "panel", panel);
        Field(v, "probe", probe);
        Field(v, "levels", levels);
        Field(v, "prices", prices);
    }
};

// The volatile store keeps the optimiser from dropping the load. Because the argument is a
// reference, the read happens inside this function and not at the call, which the freed-slot death
// test depends on.
[[maybe_unused]] void ReadOnce(const int& v) {
    volatile int sink = v;
    (void)sink;
}

// Member order matters: owner is built from the engine in the World base, and holder from owner.
// Both are plain references, so a test that destroys owner must not touch them afterwards.
struct RefWorld : World {
    GameObject& owner = engine.CreateObject("Owner");
    Holder& holder = owner.AddComponent<Holder>();
};

// With both flags false the target itself is destroyed. viaScene is tested first, so viaParent has
// no effect on what is destroyed when both are set.
struct DestroyCase {
    const char* name;
    bool viaParent;  // destroy the target's parent rather than the target
    bool viaScene;   // the target goes with its scene
};

class RefDestroyed : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(RefDestroyed, ReadsNullAfterTheEndOfFrameFree) {
    const DestroyCase& k = GetParam();
    RefWorld w;
    w.engine.SetBuildList({{"Next", nullptr, nullptr}});
    // Owner has to outlive the scene change, or the SceneChange case would have no Holder left to
    // read the Refs from.
    w.engine.DontDestroyOnLoad(&w.owner);
    GameObject& parent = w.engine.CreateObject("Parent");
    GameObject& target = w.engine.CreateObject("Panel", &parent);
    w.holder.panel = &target;
    w.holder.probe = &target.AddComponent<Probe>();
    // The second entry refers to the parent, so one list holds both an entry that dies in each
    // case and one that survives when just the target is destroyed.
    w.holder.levels = {&target, &parent};
    w.Frames(1);
    ASSERT_EQ(w.holder.panel.get(), &target);

    if (k.viaScene)
        w.engine.LoadScene("Next");
    else
        w.engine.Destroy(k.viaParent ? &parent : &target);
    EXPECT_EQ(w.holder.panel.get(), &target) << "destruction waits for the end of the frame";
    w.Frames(1);  // the objects are freed here; the Refs must not read their memory

    EXPECT_EQ(w.holder.panel.get(), nullptr);
    EXPECT_FALSE(w.holder.panel);
    EXPECT_TRUE(w.holder.panel.expired());
    EXPECT_EQ(w.holder.probe.get(), nullptr);
    EXPECT_EQ(w.holder.levels[0].get(), nullptr);
    // For Target both flags are false, so the parent must still be there; for Parent and
    // SceneChange the right side is true and the entry must read null.
    EXPECT_EQ(w.holder.levels[1].get() == nullptr, k.viaParent || k.viaScene);
}

INSTANTIATE_TEST_SUITE_P(Ref, RefDestroyed,
                         ::testing::Values(DestroyCase{"Target", false, false},
                                           DestroyCase{"Parent", true, false},
                                           DestroyCase{"SceneChange", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ref, StaleComponentRefDoesNotFollowItsRecycledPoolSlot) {
    World w;
    GameObject& a = w.engine.CreateObject("A");
    // This raw pointer is kept for its address alone, to compare with the new Probe; it is not
    // dereferenced after the destroy.
    Probe* old = &a.AddComponent<Probe>();
    Ref<Probe> stale = old;
    Ref<Component> base = stale;
    w.engine.Destroy(&a);
    w.Frames(1);
    Probe& fresh = w.engine.CreateObject("B").AddComponent<Probe>();
    // This is a precondition: if the new Probe had another address, the checks below would pass
    // without showing anything about recycled slots.
    ASSERT_EQ(&fresh, old) << "the pool hands the freed slot to the next Probe";
    EXPECT_EQ(stale.get(), nullptr);
    EXPECT_EQ(base.get(), nullptr);
    // Both Refs were made from the same address, yet they must differ, since one belongs to the
    // Probe that is gone.
    EXPECT_NE(stale, Ref<Probe>(&fresh));
    EXPECT_EQ(Ref<Probe>(&fresh).get(), &fresh);
}

TEST(RefDeathTest, SanitizerSeesAFreedPoolSlot) {
#if DS_ASAN
    World w;
    GameObject& a = w.engine.CreateObject("A");
    Probe* stale = &a.AddComponent<Probe>();
    w.engine.Destroy(&a);
    w.Frames(1);
    // EXPECT_DEATH runs the read in a child process and matches its error output. The sanitizer
    // reports "use-after-poison" for memory poisoned by hand, as opposed to "heap-use-after-free"
    // for memory given back to the heap.
    EXPECT_DEATH(ReadOnce(stale->beeps), "use-after-poison");
#else
    GTEST_SKIP() << "poisoning is a sanitizer build's";
#endif
}

TEST(Ref, BindingToADestroyedComponentIsUnbound) {
    World w;
    GameObject& target = w.engine.CreateObject("Target");
    Probe& p = target.AddComponent<Probe>();
    // The binding finds its operation by name, so the string must match the one Probe adds in
    // Operations. The first call proves that it works while the target lives.
    OpBinding b{&p, "Beep", {}};
    EXPECT_TRUE(b.Call());
    EXPECT_EQ(p.beeps, 1);
    w.engine.Destroy(&target);
    w.Frames(1);
    // A Probe made now takes the freed slot: a raw pointer would call into it.
    Probe& newcomer = w.engine.CreateObject("Other").AddComponent<Probe>();
    LogCapture log;
    EXPECT_FALSE(b.bound());
    EXPECT_FALSE(b.Call());
    EXPECT_TRUE(log.Contains("binding 'Beep' not called: its target component was destroyed"));
    EXPECT_EQ(newcomer.beeps, 0);
}

TEST(Ref, NullArrowInReleaseLogsOwnerAndFieldOnceAndDoesNothing) {
    RefWorld w;
    GameObject& panel = w.engine.CreateObject("Panel");
    // Entry 0 is never dereferenced. Using entry 1 shows that the message counts entries from zero
    // and tells a destroyed target from an unset one.
    w.holder.levels = {nullptr, &panel};
    w.engine.Destroy(&panel);
    w.Frames(1);
    // Collects the types of events other than Log; a Beep that got through would leave its Audio
    // event here. It is declared before the subscription whose callback refers to it, so it is
    // destroyed after it.
    std::vector<std::string> events;
    Subscription sub = w.engine.events().Subscribe([&](const Event& e) {
        if (e.type != EventType::Log) events.emplace_back(Name(e.type));
    });
    // While this is in scope a null arrow logs and carries on; without it the same use aborts, as
    // NullArrowInTestsAborts shows.
    AssertsLogOnly release;
    LogCapture log;
    const std::size_t roots = w.engine.roots().size();

    w.holder.panel->SetActive(true);
    w.holder.panel->SetParent(&w.owner);
    w.holder.probe->Beep();
    w.holder.levels[1]->SetActive(true);
    w.holder.panel->SetActive(false);  // the same place again: no second line

    // Five null uses give three lines: three through panel share one, and probe and levels entry 1
    // add one each.
    ASSERT_EQ(log.Lines().size(), 3u) << fmt::format("{}", fmt::join(log.Lines(), "\n"));
    EXPECT_TRUE(
        log.Contains("null Ref<GameObject> used: field 'panel' of Holder on 'Owner' (unset)"));
    EXPECT_TRUE(log.Contains("null Ref<Probe> used: field 'probe' of Holder on 'Owner' (unset)"));
    EXPECT_TRUE(
        log.Contains("field 'levels entry 1' of Holder on 'Owner' (its target was destroyed)"));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_EQ(w.engine.roots().size(), roots);
    EXPECT_TRUE(w.owner.children().empty());
}

TEST(Ref, AnEnginesNullReferenceStandInsGoWithIt) {
    // The count is compared with this starting value, so the test does not rely on it being zero.
    const std::size_t before = detail::EnginesWithInerts();
    {
        RefWorld w;
        AssertsLogOnly release;
        LogCapture log;
        w.holder.panel->SetActive(true);
        w.holder.probe->Beep();
        EXPECT_EQ(detail::EnginesWithInerts(), before + 1);
    }
    EXPECT_EQ(detail::EnginesWithInerts(), before);
}

TEST(RefDeathTest, NullArrowInTestsAborts) {
    RefWorld w;
    // No AssertsLogOnly is in scope here, so the arrow aborts. That happens in the child process,
    // and the test's own world carries on unharmed.
    EXPECT_DEATH(w.holder.panel->SetActive(true), "field 'panel' of Holder on 'Owner'");
}

TEST(Ref, ShowAndHideTolerateNull) {
    RefWorld w;
    GameObject& panel = w.engine.CreateObject("Panel", nullptr, false);
    LogCapture log;
    Show(w.holder.panel);  // unset: nothing
    w.holder.panel = &panel;
    Show(w.holder.panel);
    EXPECT_TRUE(panel.activeSelf());
    Hide(w.holder.panel);
    EXPECT_FALSE(panel.activeSelf());
    w.engine.Destroy(&panel);
    w.Frames(1);
    SetActive(w.holder.panel, true);  // destroyed: nothing
    // Unlike the arrow, these helpers treat a null Ref as a normal case, so neither the unset nor
    // the destroyed one may leave a line.
    EXPECT_TRUE(log.Lines().empty());
}

struct AtCase {
    const char* name;
    // Signed, so that a negative index reaches At as it is and does not wrap to a huge positive
    // one.
    long long index;
    bool inRange;
};

class RefAt : public ::testing::TestWithParam<AtCase> {};

TEST_P(RefAt, ListEntryOrDefaultWithOneLineNamingOwnerAndField) {
    const AtCase& k = GetParam();
    RefWorld w;
    GameObject& a = w.engine.CreateObject("A");
    // Entry 1 is null on purpose: in the Last case At must return it without logging, since a null
    // entry in range is not a missing one.
    w.holder.levels = {&a, nullptr};
    w.holder.prices = {100, 200};
    LogCapture log;
    // Two passes over two lists make four failed lookups for a bad index, but just two lines are
    // expected, one for each list.
    for (int twice = 0; twice < 2; ++twice) {
        Ref<GameObject> got = At(w.holder.levels, k.index);
        int price = At(w.holder.prices, k.index);
        if (k.inRange) {
            EXPECT_EQ(got, w.holder.levels[static_cast<std::size_t>(k.index)]);
            EXPECT_EQ(price, w.holder.prices[static_cast<std::size_t>(k.index)]);
        } else {
            EXPECT_EQ(got.get(), nullptr);
            // No price in the list is 0, so this result can only be the default and not a
            // neighbouring entry.
            EXPECT_EQ(price, 0);
        }
    }
    if (k.inRange) {
        EXPECT_TRUE(log.Lines().empty());
    } else {
        ASSERT_EQ(log.Lines().size(), 2u) << "one line per list, however often it is asked";
        EXPECT_TRUE(log.Contains(fmt::format(
            "field 'levels' of Holder on 'Owner' has no entry {} (it has 2)", k.index)));
        EXPECT_TRUE(log.Contains("field 'prices' of Holder on 'Owner'"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ref, RefAt,
                         ::testing::Values(AtCase{"First", 0, true}, AtCase{"Last", 1, true},
                                           AtCase{"PastTheEnd", 2, false},
                                           AtCase{"Negative", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ref, ChildAtFollowsIndicesAndLogsShortDataOncePerPlace) {
    World w;
    GameObject& root = w.engine.CreateObject("Panel");
    GameObject& row = w.engine.CreateObject("Row", &root);
    w.engine.CreateObject("Cell0", &row);
    GameObject& cell1 = w.engine.CreateObject("Cell1", &row);
    LogCapture log;
    // Index 0 leads from Panel to Row, then index 1 to Cell1. An empty path takes no step and
    // gives the starting object.
    EXPECT_EQ(root.ChildAt({0, 1}), &cell1);
    EXPECT_EQ(root.ChildAt({}), &root);
    EXPECT_EQ(root.ChildAt({0, 2}), nullptr);
    EXPECT_EQ(root.ChildAt({0, 2}), nullptr);
    // This path fails at its first index, so the message names Panel as the object short of
    // children, where [0, 2] gets as far as Row.
    EXPECT_EQ(root.ChildAt({1, 0}), nullptr);
    // Three failed lookups give two lines, because the repeated [0, 2] is logged once.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(
        log.Contains("'Panel' has no child path [0, 2]: 'Panel/Row' has no child 2 (it has 2)"));
    EXPECT_TRUE(
        log.Contains("'Panel' has no child path [1, 0]: 'Panel' has no child 1 (it has 1)"));
}

TEST(Ref, DesignerFieldsGoThroughReflection) {
    // The loader, validator and trace see a Ref as the pointer it holds.
    class Collect final : public FieldVisitor {
      public:
        void Visit(std::string_view, int&) override {}
        void Visit(std::string_view, float&) override {}
        void Visit(std::string_view, bool&) override {}
        void Visit(std::string_view, std::string&) override {}
        void Visit(std::string_view, Vec3&) override {}
        // The pointer comes by reference, so assigning to it changes the field being visited. The
        // old value is recorded first, which is why "panel=null" is expected although the field
        // ends up set.
        void Visit(std::string_view n, GameObject*& v) override {
            seen.push_back(std::string(n) + "=" + (v ? v->name() : "null"));
            if (n == "panel") v = replacement;
        }
        void Visit(std::string_view n, ComponentSlot s) override {
            seen.push_back(std::string(n) + "=" + (*s.slot ? "set" : "null"));
        }
        void Visit(std::string_view, AssetKind, std::string&) override {}
        void Visit(std::string_view, ListSlot s) override {
            // The slot hides the element type: its own functions give the size and send each entry
            // back to this visitor, where it lands in the overload for its kind.
            for (std::size_t i = 0; i < s.size(s.list); ++i) s.visit(s.list, i, *this);
        }
        std::vector<std::string> seen;
        GameObject* replacement = nullptr;
    };
    RefWorld w;
    GameObject& a = w.engine.CreateObject("A");
    w.holder.probe = &a.AddComponent<Probe>();
    w.holder.levels = {&a, nullptr};
    Collect c;
    c.replacement = &a;
    w.holder.Fields(c);
    // The order is that of Holder::Fields. List entries arrive without the list's name, hence "=A"
    // and "=null", and the empty prices list adds nothing.
    EXPECT_EQ(c.seen, (std::vector<std::string>{"panel=null", "probe=set", "=A", "=null"}));
    EXPECT_EQ(w.holder.panel.get(), &a) << "a visitor writes a Ref through its pointer";
}

// True when a call to Field with a T compiles, so an unsupported type yields false here and the
// test can check it as a plain bool.
template <class T>
concept Reflected = requires(FieldVisitor& v, T& x) {
    Field(v, "f", x);
};

TEST(Ref, ARawPointerIsNoDesignerField) {
    // It would dangle once its target goes; a Ref reads null instead.
    EXPECT_TRUE(Reflected<Ref<GameObject>>);
    EXPECT_TRUE(Reflected<Ref<Probe>>);
    EXPECT_TRUE(Reflected<std::vector<Ref<Probe>>>);
    // The elements of this vector are packed bits behind proxy objects and cannot bind to a bool&,
    // so it is worth checking apart from other lists.
    EXPECT_TRUE(Reflected<std::vector<bool>>);
    EXPECT_FALSE(Reflected<GameObject*>);
    EXPECT_FALSE(Reflected<Probe*>);
    EXPECT_FALSE(Reflected<Component*>);
    EXPECT_FALSE(Reflected<std::vector<GameObject*>>);
    EXPECT_FALSE(Reflected<std::vector<Probe*>>);
}

}  // namespace
}  // namespace ds::test
