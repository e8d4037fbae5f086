// The rule zone prefabs: each one placed in a scene is sound and builds, and a zone laid out
// without what its rule switches is refused with its place.
#include <gtest/gtest.h>

#include <string>

#include "rules_world.h"
#include "scene/validate.h"

namespace ds::test {
namespace {

/// A scene with the rule components on a vehicle and `zone` (an object's JSON) beside it.
std::unique_ptr<SceneData> SceneWith(const std::string& zone) {
    // PlayerParking gets one path per level. The loop joins ten references to the same object,
    // with a comma before each but the first.
    std::string paths;
    for (int L = 0; L < 10; ++L) paths += std::string(L ? ", " : "") + "\"/Path\"";
    // The order of the objects matters: Path is 0, the car is 1 and the zone under test comes last
    // as 2. The damage tests expect faults under /objects/2, and the prefab test takes the last
    // root as its zone.
    const std::string text = R"({"objects": [
        {"name": "Path"},
        {"name": "Car", "tag": "Player", "components": [
            {"type": "Gameplay"}, {"type": "doubleline"}, {"type": "character"},
            {"type": "trafficScript"}, {"type": "PlayerParking", "fields": {"PathDraw": [)" +
                             paths + R"(]}}]},
        )" + zone + "]}";
    auto data = ParseScene(text, "zones.json", PrefabDirectory(Prefabs()));
    // Validation stores what it finds in the scene data, so the caller gets a scene back even when
    // it is faulty and decides what to expect of it.
    ValidateScene(*data, RulesRegistry());
    return data;
}

// One list serves both the build test and the dispatch table test, so a new prefab added here is
// covered by both.
const char* const kPrefabs[] = {
    "zone_complete",       "zone_arrowcollid",     "zone_stoplz",        "zone_roadwalk",
    "zone_indicator_left", "zone_indicator_right", "zone_prompt_left",   "zone_prompt_right",
    "zone_prompt_stop",    "zone_prompt_crossing", "zone_prompt_signal", "zone_signal_red",
    "zone_signal_green",   "zone_signal_yellow",   "zone_uturn",         "zone_uturn_reward",
    "zone_uturn_fine",     "zone_yield",           "zone_no_uturn",      "zone_finish",
    "zone_gate",           "zone_doubleline",      "zone_barrier",       "zone_caranim",
    "pedestrian",          "checkpoint_coin",      "checkpoint_rect",
};

class Prefab : public ::testing::TestWithParam<const char*> {};

TEST_P(Prefab, IsSoundAndBuildsWithItsTriggerCollider) {
    auto data = SceneWith(std::string(R"({"prefab": ")") + GetParam() + "\"}");
    // Reports each fault separately, so a failing prefab shows its whole list at once and not just
    // the first.
    for (const Fault& f : data->faults) ADD_FAILURE() << FormatFault(f);
    Engine engine;
    engine.AddSystem<PhysicsWorld>();
    // Building needs the physics system added above, and the lines that follow need the built
    // objects, so a failed build ends the test here.
    ASSERT_TRUE(BuildScene(engine, *data, RulesRegistry()));
    GameObject* zone = engine.roots().back();
    // The trigger is the zone itself, or the pedestrian's contact child.
    GameObject* trigger = zone->GetComponent<BoxCollider>() ? zone : zone->Find("characterstop");
    ASSERT_TRUE(trigger) << GetParam();
    EXPECT_TRUE(trigger->GetComponent<BoxCollider>()->isTrigger()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Shipped, Prefab, ::testing::ValuesIn(kPrefabs),
                         [](const auto& info) { return std::string(info.param); });

// Each zone kind is found by the key its rule compares, exactly.
TEST(Prefab, EachRowOfTheDispatchTablesHasAZoneThatMatchesIt) {
    // The prefabs may share one position because the engine is never stepped; only their names and
    // tags are read.
    Engine engine;
    engine.AddSystem<PhysicsWorld>();
    std::vector<GameObject*> zones;
    for (const char* p : kPrefabs) zones.push_back(PlacePrefab(engine, p, {}));
    // Goes through the keys of both tables and compares each with a zone's name or tag, as its
    // byName flag says. A row whose key no prefab carries fails with that key, which catches a
    // misspelt or renamed tag.
    for (const auto& keys : {Gameplay::EnterKeys(), Gameplay::LeaveKeys()}) {
        for (const Gameplay::RowKey& k : keys) {
            bool found = false;
            for (GameObject* z : zones) found = found || (k.byName ? z->name() : z->tag()) == k.key;
            EXPECT_TRUE(found) << k.key;
        }
    }
}

struct DamageCase {
    const char* name;
    const char* zone;   // the damaged zone, as scene JSON
    const char* fault;  // part of the expected fault
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsRefusedWithItsPlace) {
    const DamageCase& c = GetParam();
    auto data = SceneWith(c.zone);
    bool found = false;
    // Text and place must match in the same fault. The rfind call with position 0 tests whether
    // the pointer starts with /objects/2, so a correct message reported against another object
    // does not count.
    for (const Fault& f : data->faults) {
        found = found || (f.message.find(c.fault) != std::string::npos &&
                          f.pointer.rfind("/objects/2", 0) == 0);
    }
    EXPECT_TRUE(found) << c.fault;
}

// Each zone lacks just the part its case names and has what the earlier checks ask for.
// ParkingSpotWithoutArrow, for example, has its collider and sprite but a single child, so child 1
// is what is missing. NamedPromptWithoutCollider has no tag and shows that a name alone makes a
// rule zone.
INSTANTIATE_TEST_SUITE_P(
    Zones, Damage,
    ::testing::Values(
        DamageCase{"StopLineWithoutCollider", R"({"name": "S", "tag": "stoplz"})",
                   "'/S' (a rule zone) needs a BoxCollider component"},
        DamageCase{"DoubleLineWithoutCollider", R"({"name": "D", "tag": "doubleline"})",
                   "'/D' (a double line) needs a BoxCollider component"},
        DamageCase{"NamedPromptWithoutCollider", R"({"name": "useleftInd"})",
                   "'/useleftInd' (a rule zone) needs a BoxCollider component"},
        DamageCase{"ParkingSpotWithoutArrow",
                   R"({"name": "P", "tag": "Complete", "components": [{"type": "BoxCollider"}],
                       "children": [{"name": "Spot", "components": [{"type": "SpriteRenderer"}]}]})",
                   "needs a child 1 (the parking spot's arrow)"},
        DamageCase{"ParkingSpotWithoutSprite",
                   R"({"name": "P", "tag": "Complete", "components": [{"type": "BoxCollider"}],
                       "children": [{"name": "Spot"}, {"name": "Arrow"}]})",
                   "(the parking spot's sprite) needs a SpriteRenderer component"},
        DamageCase{"BarrierWithoutAnimator",
                   R"({"name": "B", "tag": "stop", "components": [{"type": "BoxCollider"}],
                       "children": [{"name": "Barrier", "children": [{"name": "Arm"}]}]})",
                   "(the barrier) needs a Animator component"},
        DamageCase{"AnimatedZoneWithoutAnimator",
                   R"({"name": "A", "tag": "caranim", "components": [{"type": "BoxCollider"}]})",
                   "'/A' (an animated zone) needs a Animator component"},
        DamageCase{"CoinWithoutItsLooks",
                   R"({"name": "C", "components": [{"type": "BoxCollider"},
                       {"type": "checkpointsss", "fields": {"previuscoins": "."}}]})",
                   "needs a child 1 (the coin and its collected look)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two zones of one level that overlap are warned about in either gameplay scene, since the
// rules act on the zone entered last; zones side by side are not, and neither refuses the scene.
TEST(Overlap, RuleZonesThatOverlapAreWarnedAboutInEitherScene) {
    struct Case {
        const char* rules;  // the vehicle's components
        const char *a, *b;  // the two zone prefabs
        // Applied to the z position of B, while A stays where its prefab puts it.
        float apart;        // metres between their centres along the road
        bool warned;
    };
    std::string paths;
    for (int L = 0; L < 10; ++L) paths += std::string(L ? ", " : "") + "\"/Path\"";
    // Each scene carries just one of the two components, so the warning has to come from that
    // component's own check and not from the other's.
    const std::string gameplay = R"({"type": "Gameplay"})";
    const std::string parking =
        R"({"type": "PlayerParking", "fields": {"PathDraw": [)" + paths + "]}}";
    // Each pair of zones is tried close enough to overlap and then just clear: 1.6 and 5.1 m for
    // the first pair, 4 and 6.1 m for the second.
    for (const Case& c : {Case{"Gameplay", "zone_complete", "zone_arrowcollid", 1.6f, true},
                          Case{"Gameplay", "zone_complete", "zone_arrowcollid", 5.1f, false},
                          Case{"PlayerParking", "zone_complete", "zone_caranim", 4, true},
                          Case{"PlayerParking", "zone_complete", "zone_caranim", 6.1f, false}}) {
        const std::string text =
            R"({"objects": [{"name": "Path"}, {"name": "Car", "components": [)" +
            (std::string(c.rules) == "Gameplay" ? gameplay : parking) + R"(]},
            {"prefab": ")" +
            c.a + R"(", "name": "A"},
            {"prefab": ")" +
            c.b + R"(", "name": "B", "transform": {"position": [0, 0, )" + std::to_string(c.apart) +
            "]}}]}";
        auto data = ParseScene(text, "overlap.json", PrefabDirectory(Prefabs()));
        ValidateScene(*data, RulesRegistry());
        // An overlap must stay a warning. If it were raised as a fault, the scene would be refused
        // and the test fails here.
        for (const Fault& f : data->faults) ADD_FAILURE() << FormatFault(f);
        std::string warnings;
        for (const Fault& w : data->warnings) warnings += FormatFault(w) + "\n";
        // The message names the later zone first, and the search needs that exact order. The
        // result is compared with the case's flag, so a warning for zones set apart fails as well.
        EXPECT_EQ(warnings.find("'/B' overlaps '/A' (rule zones)") != std::string::npos, c.warned)
            << c.rules << " " << c.apart << " m: " << warnings;
    }
}

// The zone checks run once per scene, not once per vehicle carrying the rules.
TEST(Damage, IsReportedOncePerZoneWhateverTheNumberOfVehicles) {
    // Two vehicles carry both rule components and two zones lack a collider. A check made per
    // vehicle would report four faults instead of two.
    auto data = ParseScene(R"({"objects": [
        {"name": "Car0", "tag": "Player", "components": [{"type": "Gameplay"}, {"type": "doubleline"}]},
        {"name": "Car1", "tag": "Player", "components": [{"type": "Gameplay"}, {"type": "doubleline"}]},
        {"name": "S", "tag": "stoplz"},
        {"name": "D", "tag": "doubleline"}]})",
                           "two.json");
    ValidateScene(*data, RulesRegistry());
    // Stops the test if the count differs, since the next lines index both faults.
    ASSERT_EQ(data->faults.size(), 2u);
    // Both faults are reported on the first vehicle in the scene; the second adds none.
    EXPECT_NE(data->faults[0].message.find("on '/Car0'"), std::string::npos);
    EXPECT_NE(data->faults[1].message.find("on '/Car0'"), std::string::npos);
}

}  // namespace
}  // namespace ds::test
