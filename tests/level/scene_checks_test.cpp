// The shipped gameplay scenes are sound, and each piece of designer data the level flow
// relies on is checked: a copy of the shipped scene that lacks it does not load, and the
// fault names the file and the place.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/game.h"
#include "scene/scene_data.h"
#include "scene/validate.h"

namespace ds::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Damages shipped scenes in memory and expects the validator to report the right fault at the
// right place. Shipped parses a scene file, a case's damage function edits the resulting JSON
// through Root, Child and ManagerFields, and Faults sends the text through parsing and validation.
// Those lookups hand out references into the document, so edits reach the text that is validated,
// while the files on disk stay untouched. Root and Child throw when a name is absent, so a renamed
// object stops the test instead of leaving the scene undamaged.
fs::path Content() {
    return fs::path(DS_SOURCE_DIR) / "content";
}

json Shipped(const std::string& file) {
    // Parsed afresh on every call, so one case's damage cannot reach the next.
    return json::parse(*ReadTextFile(Content() / "scenes" / file));
}

/// The root object of that name.
json& Root(json& scene, const std::string& name) {
    for (json& o : scene["objects"])
        if (o["name"] == name) return o;
    throw std::runtime_error("no root " + name);
}
json& Child(json& o, const std::string& name) {
    // The contains check matters because operator[] on a non-const object inserts a null for a
    // missing key, which would alter the scene for children without a name.
    for (json& c : o["children"])
        if (c.contains("name") && c["name"] == name) return c;
    throw std::runtime_error("no child " + name);
}
json& ManagerFields(json& scene) {
    // Relies on the manager being the first component of its object.
    return Root(scene, "GameManager")["components"][0]["fields"];
}

struct CheckCase {
    const char* name;
    const char* file;
    // Edits the parsed scene in place and should break one thing only, so that the expected fault
    // can be traced to it.
    std::function<void(json&)> damage;
    const char* fault;         // a part of the expected fault's message
    const char* pointer;       // a part of its place
    const char* in = nullptr;  // the file it names, when not the scene's own (a prefab's)
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Each list is cut to one entry below its minimum: erasing index 9 of ten levels leaves 9, and
// erasing index 6 of seven messages leaves 6. The pointers are fragments, so a row need not spell
// out the full place.
const CheckCase kChecks[] = {
    {"missing_reference", "gameplay.json", [](json& s) { ManagerFields(s).erase("skipbtn"); },
     "required field 'skipbtn' is not set", "/objects/0/components/0/fields"},
    {"short_per_level_list", "gameplay.json", [](json& s) { ManagerFields(s)["levels"].erase(9); },
     "'levels' has 9 entries; a per-level list needs at least 10", "/fields/levels"},
    {"short_per_vehicle_list", "gameplay.json",
     [](json& s) { ManagerFields(s)["Player"].erase(3); },
     "'Player' has 3 entries; a per-vehicle list needs at least 4", "/fields/Player"},
    {"short_messages", "gameplay.json", [](json& s) { ManagerFields(s)["Fine"].erase(6); },
     "'Fine' has 6 entries; the rule zones read 7", "/fields/Fine"},
    {"sound_holder_without_end_sound", "gameplay.json",
     [](json& s) { Root(s, "allsounds")["children"].erase(1); },
     "needs a child 1 (the end-of-level sound)", "/objects/"},
    {"rig_without_driving_camera", "gameplay.json",
     [](json& s) { Child(Child(Root(s, "rcccam"), "Pivot"), "Camera").erase("components"); },
     "(the driving camera) needs a Camera component", "/children/0/children/0"},
    {"introduction_without_level_5_signs", "gameplay.json",
     [](json& s) {
         // The set that level 5 plays, whatever it is called.
         const std::string path = ManagerFields(s)["CutScene"][5];
         // Keeps what follows the last slash of the path, which is the object's own name.
         const std::string name = path.substr(path.rfind('/') + 1);
         json& set = Child(Root(s, "CutScenes"), name);
         // The scene's entry is replaced by the full content of the prefab so that one of its
         // nested children can be removed. The name is put back afterwards because the manager's
         // path finds the set by it.
         set = json::parse(*ReadTextFile(Content() / "prefabs/cutscene.json"));
         set["name"] = name;
         // Indexes count from 0, so this takes away the sixteenth child and leaves sign 14 without
         // its partner 15.
         set["children"][0]["children"].erase(15);
     },
     "needs a child 0.15 (level 5's turn signs 14 and 15)", "/objects/"},
    {"level_without_countdown", "gameplay.json",
     [](json& s) { Child(Root(s, "Levels"), "Level1").erase("components"); },
     "(a level) needs a TimerSeconds component", "/objects/"},
    {"rule_zone_without_marker", "gameplay.json",
     [](json& s) {
         // Swaps the level's zones for a single one that has a tag but no children, so the marker
         // it needs is absent.
         Child(Child(Root(s, "Levels"), "Level1"), "Zones")["children"] =
             json::array({{{"name", "Stop1"}, {"tag", "stoplz"}}});
     },
     "'/Levels/Level1/Zones/Stop1' needs a child 0 (the zone marker)", "/children/0"},
    {"loading_panel_to_no_scene", "gameplay.json",
     [](json& s) {
         // Differs from the real "GamePlay" in the case of one letter, which shows that scene
         // names are matched exactly.
         Child(Root(s, "Canvas"), "Loadingpnl")["components"][0]["fields"]["sceneName"] =
             "Gameplay";
     },
     "'Gameplay' is not a scene a loading screen leads to", "/fields/sceneName"},
    {"parking_vehicle_without_child_8", "parkinggameplay.json",
     [](json& s) { ManagerFields(s)["Player"][1] = "/Vehicles/Car1/Driver"; },
     "needs a child 8 (the object shown at engine start)", "/children/7",
     "prefabs/player_car.json"},
    {"parking_guide_lines_short", "parkinggameplay.json",
     [](json& s) {
         json& car = Child(Root(s, "Vehicles"), "Car2");
         // Takes the list from ten guide lines to nine, one fewer than there are levels.
         car["overrides"][""]["components"][0]["fields"]["PathDraw"].erase(0);
     },
     "'PathDraw' has 9 entries", "/PathDraw"},
};

class SceneChecks : public ::testing::TestWithParam<CheckCase> {
  protected:
    ComponentRegistry registry;
    // Validation looks components up in this registry, so it is filled before each test body runs.
    SceneChecks() { app::RegisterAllComponents(registry); }
    // Returns one line per fault, and an empty string for a sound scene.
    std::string Faults(const std::string& text, const std::string& file) {
        auto data = ParseScene(text, file, PrefabDirectory(Content() / "prefabs"));
        ValidateScene(*data, registry);
        std::string all;
        for (const Fault& f : data->faults) all += FormatFault(f) + "\n";
        return all;
    }
};

TEST_P(SceneChecks, AShippedSceneLackingItDoesNotLoadAndTheFaultSaysWhere) {
    const CheckCase& c = GetParam();
    json scene = Shipped(c.file);
    // Checked first so that a fault found after the damage can only come from the damage.
    ASSERT_EQ(Faults(scene.dump(), c.file), "") << "the shipped scene is sound";
    c.damage(scene);
    const std::string faults = Faults(scene.dump(), c.file);
    const auto line = faults.find(c.fault);
    ASSERT_NE(line, std::string::npos) << faults;
    // Starts at the beginning of the line that holds the fault. When that is the first line, rfind
    // finds no newline and npos + 1 wraps to 0, the start of the text.
    const std::string where = faults.substr(faults.rfind('\n', line) + 1, line);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // A fault inside a prefab is reported under the prefab's file and not under the scene's.
    EXPECT_EQ(where.rfind(c.in ? c.in : c.file, 0), 0u) << where;
    EXPECT_NE(where.find(c.pointer), std::string::npos) << where;
}

INSTANTIATE_TEST_SUITE_P(Damage, SceneChecks, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ds::test
