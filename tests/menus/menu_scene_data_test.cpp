// What the validator knows of the menu screens: the shipped scene is sound, and each fault a
// designer could make in it stops the scene with its place and reason.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/game.h"
#include "scene/validate.h"

namespace ds::app {
namespace {

using nlohmann::json;

// Runs the scene validator over the real main menu scene, first as shipped and then with one
// deliberate fault at a time. Each case takes a fresh JSON copy, edits it in place, and passes it
// as text through the parser and the validator, whose formatted faults are compared. The cases
// depend on object names and list sizes in the shipped scene, so renaming or resizing there means
// changing them here.
const std::filesystem::path kScene = DefaultContentDir() / "scenes" / "mainmenu.json";

// Reads the file anew on each call, so one case's damage cannot reach the next.
json Shipped() {
    return json::parse(*ReadTextFile(kScene));
}

std::vector<std::string> Faults(const json& scene) {
    ComponentRegistry r;
    RegisterAllComponents(r);
    // The edited tree is turned back into text, so it takes the parser's normal path. Prefabs are
    // still looked up beside the real scene file.
    auto data = ParseScene(scene.dump(), "mainmenu.json", PrefabsNextTo(kScene));
    ValidateScene(*data, r);
    std::vector<std::string> out;
    for (const Fault& f : data->faults) out.push_back(FormatFault(f));
    return out;
}

// The first object named `name`, anywhere in the tree.
json* Named(json& j, std::string_view name) {
    // An object's own name is tested before its children, so a parent wins over a descendant of
    // the same name. The pointer leads into the given tree, which is how the cases edit the scene
    // in place.
    if (j.is_object() && j.contains("name") && j["name"] == name) return &j;
    if (j.is_object() || j.is_array())
        for (auto& v : j)
            if (json* f = Named(v, name)) return f;
    return nullptr;
}
// The object must exist, since the search result is used unchecked. A component without "fields"
// gets a null entry from the JSON library, and a missing component throws, which fails the test.
json& Fields(json& scene, std::string_view object, std::string_view type) {
    for (json& c : (*Named(scene, object))["components"])
        if (c["type"] == type) return c["fields"];
    throw std::runtime_error("no component");
}

TEST(MenuSceneData, TheShippedSceneIsSound) {
    // Compared with an empty list rather than by size, so a failure prints the faults themselves.
    EXPECT_EQ(Faults(Shipped()), std::vector<std::string>{});
}

struct DataCase {
    const char* name;
    std::function<void(json&)> damage;
    const char* fault;  // a fragment of the one fault expected
    friend void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }
};

class MenuSceneFault : public ::testing::TestWithParam<DataCase> {};

TEST_P(MenuSceneFault, IsReportedWithItsPlace) {
    json scene = Shipped();
    GetParam().damage(scene);
    const auto faults = Faults(scene);
    // Exactly one fault is allowed, so a new case must damage one thing without causing follow-up
    // faults.
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    EXPECT_NE(faults[0].find(GetParam().fault), std::string::npos) << faults[0];
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MenuSceneFault,
    ::testing::Values(
        DataCase{"LevelButtonWithoutLock",
                 [](json& s) {
                     *Named(s, "DriveLevel4") = {
                         {"name", "DriveLevel4"},
                         {"components", {{{"type", "Button"}}, {{"type", "RectTransform"}}}}};
                 },
                 "'/Canvas/LevelPanel/DriveLevel4' needs a child 0 (the lock marker)"},
        DataCase{"LevelEntryWithoutButton",
                 [](json& s) {
                     Fields(s, "ParkingLevelPanel", "Level1")["LevelButtonDS"][0] =
                         "/Canvas/ModePanel/ParkingAdLock";
                 },
                 "a level button) needs a Button component"},
        DataCase{"LevelPanelWithoutAnimator",
                 [](json& s) { (*Named(s, "LevelPanel"))["components"].erase(0); },
                 "the driving-test level panel) needs a Animator component"},
        DataCase{"SevenGarageViews",
                 [](json& s) { Fields(s, "GaragePanel", "Garage")["cameras"].erase(7); },
                 "has 7 entries; the garage needs 8 camera views"},
        DataCase{"FourGarageClips",
                 [](json& s) { Fields(s, "GaragePanel", "Garage")["MusicBg"].erase(4); },
                 "the garage needs 5 clips"},
        DataCase{"ProfileSelectorsShort",
                 [](json& s) { Fields(s, "ProfilePnl", "Profile")["Avaters_selectors"].erase(3); },
                 "one per entry of 'Avatars'"},
        DataCase{
            "TwoAvatarsOfOneName",
            [](json& s) { Fields(s, "ProfilePnl", "Profile")["Avatars"][1] = "Avatars/Avatar0"; },
            "shares its name with another entry of 'Avatars'"},
        DataCase{"GameplaySetWithTwoSources",
                 [](json& s) {
                     json& f = Fields(s, "AudioSettings", "AudioSystemSet");
                     f["Gameplay"] = true;
                     f["SoundClipS"] = {"/MusicMain/Music", "/BtnSound"};
                 },
                 "a gameplay scene needs 3 music sources"},
        DataCase{"MenuWithoutItsLock",
                 [](json& s) { Fields(s, "Menu", "Mainmanu").erase("videoADmodepanel"); },
                 "required field 'videoADmodepanel' is not set"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ds::app
