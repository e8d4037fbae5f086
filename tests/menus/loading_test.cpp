// Loading screens: their waits, the time scale, the interstitial on the way, and a panel
// hidden and shown again before its wait ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/adsmanager.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "menus/loading_screens.h"
#include "menus/register.h"
#include "scene/loader.h"
#include "scene/registry.h"
#include "scene/validate.h"

namespace ds::test {
namespace {

// Ten milliseconds a frame. The checks allow two frames, 0.02 s, around the expected load time.
constexpr double kFrame = 1.0 / 100;

/// A scene "Start" with one inactive panel carrying `component` (fields as JSON), and the
/// scenes a loading screen may lead to; records when each scene loads.
struct LoadingWorld {
    ComponentRegistry registry;
    Engine engine;
    LogCapture log;
    std::vector<std::pair<std::string, double>> loads;
    // Declared after engine and loads because it uses both, and so it is also destroyed before
    // them.
    Subscription sub = engine.events().Subscribe([this](const Event& e) {
        if (e.type == EventType::Scene) loads.emplace_back(e.Str("name"), engine.time());
    });

    LoadingWorld(const std::string& component, const std::string& fields) {
        RegisterPlatformComponents(registry);
        RegisterMenusComponents(registry);
        // The scene is put together as text so that the component gets its fields through the same
        // parser and registry as a scene from a file. Both arguments go in unescaped, so fields
        // must be a complete JSON object.
        const std::string text = R"({"objects": [{"name": "Panel", "active": false, "components": [
            {"type": ")" + component +
                                 R"(", "fields": )" + fields + "}]}]}";
        auto empty = [](Engine&) {};
        // The builder captures text by value because the string is local to the constructor, while
        // the engine keeps the builder for later loads of "Start".
        engine.SetBuildList({{"Start",
                              [this, text](Engine& e) {
                                  auto data = ParseScene(text, "inline.json", {});
                                  ASSERT_TRUE(BuildScene(e, *data, registry));
                              },
                              {}},
                             {"Mainmenu", empty, {}},
                             {"GamePlay", empty, {}},
                             {"ParkingGamePlay", empty, {}}});
        EXPECT_TRUE(engine.LoadSceneNow("Start"));
        // Drops the record of loading "Start" itself, so that loads holds just the scene changes
        // the panel causes.
        loads.clear();
    }
    // Frame times of 0.01 add up with rounding errors, so the clock may stand a hair below t. The
    // 1e-9 margin avoids one step too many; a time already reached takes no step.
    void RunUntil(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
};

struct LoadCase {
    const char* name;
    const char* component;
    const char* fields;
    std::vector<std::pair<double, bool>> switches;  // (time, panel shown)
    const char* scene;
    double loadsAt;
};

// Lets the test library print a case by its name instead of dumping its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// A panel that is hidden loses the time it has waited, so loadsAt is the time of the last showing
// plus the full wait: 3.5 + 6 = 9.5 for "loading", 2 + 4 = 6 for "loadings". For "Loading" hidden
// at 1.5 s, both one-second waits start again: 2 + 1 + 1 = 4.
const LoadCase kLoads[] = {
    {"loading_waits_6s", "loading", R"({"sceneName": "GamePlay"})", {{0, true}}, "GamePlay", 6},
    {"loading4sec_waits_4s",
     "loading4sec",
     R"({"sceneName": "ParkingGamePlay"})",
     {{0, true}},
     "ParkingGamePlay",
     4},
    {"loadings_waits_4s_for_the_menu", "loadings", "{}", {{0, true}}, "Mainmenu", 4},
    {"Loading_waits_1s_and_1s",
     "Loading",
     R"({"scenenname": "GamePlay"})",
     {{0, true}},
     "GamePlay",
     2},
    {"loading_off_at_3s_on_again_waits_in_full",
     "loading",
     R"({"sceneName": "GamePlay"})",
     {{0, true}, {3, false}, {3.5, true}},
     "GamePlay",
     9.5},
    {"loadings_off_and_on_again_waits_in_full",
     "loadings",
     "{}",
     {{0, true}, {1, false}, {2, true}},
     "Mainmenu",
     6},
    {"Loading_off_and_on_again_waits_in_full",
     "Loading",
     R"({"scenenname": "Mainmenu"})",
     {{0, true}, {1.5, false}, {2, true}},
     "Mainmenu",
     4},
};

class LoadingScreen : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadingScreen, LoadsItsSceneOnceAfterItsWait) {
    const LoadCase& c = GetParam();
    LoadingWorld w(c.component, c.fields);
    GameObject* panel = w.engine.FindAny("Panel");
    ASSERT_NE(panel, nullptr);
    for (const auto& [at, on] : c.switches) {
        w.RunUntil(at);
        panel->SetActive(on);
    }
    // Runs one second past the expected load, so that a second scene change soon after the first
    // would be counted.
    w.RunUntil(c.loadsAt + 1);
    ASSERT_EQ(w.loads.size(), 1u) << "one scene change";
    EXPECT_EQ(w.loads[0].first, c.scene);
    EXPECT_NEAR(w.loads[0].second, c.loadsAt, 2 * kFrame);
}

INSTANTIATE_TEST_SUITE_P(Components, LoadingScreen, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadingScreen, APanelOpenedWhileTheTimeScaleIsZeroStillLoadsOnTime) {
    for (const char* component : {"loading", "loading4sec"}) {
        LoadingWorld w(component, R"({"sceneName": "GamePlay"})");
        w.engine.SetTimeScale(0);
        w.engine.FindAny("Panel")->SetActive(true);
        // Checked before any frame is stepped: the panel must put the time scale back as soon as
        // it is shown.
        EXPECT_EQ(w.engine.clock().timeScale, 1) << component;
        // Seven seconds covers both waits, 6 s for "loading" and 4 s for "loading4sec".
        w.RunUntil(7);
        EXPECT_EQ(w.loads.size(), 1u) << component;
    }
}

TEST(LoadingScreen, LoadingAsksForAnInterstitialAfterOneSecondAndLoadsEitherWay) {
    LoadingWorld w("Loading", R"({"scenenname": "GamePlay"})");
    GameObject& ads = w.engine.CreateObject("AdsManager");
    ads.AddComponent<AdsManager>();  // nothing loaded: the request shows nothing
    w.engine.FindAny("Panel")->SetActive(true);
    // The two checks sit just before and just after one second, which pins the request to the end
    // of the first wait. The second wait then ends at 2 s although no ad was shown.
    w.RunUntil(0.95);
    EXPECT_FALSE(w.log.Contains("fff"));
    w.RunUntil(1.05);
    EXPECT_TRUE(w.log.Contains("fff")) << "the interstitial was asked for";
    w.RunUntil(3);
    ASSERT_EQ(w.loads.size(), 1u);
    EXPECT_NEAR(w.loads[0].second, 2, 2 * kFrame);
}

TEST(LoadingScreen, TheValidatorRefusesASceneNameNoLoadingScreenLeadsTo) {
    ComponentRegistry registry;
    RegisterPlatformComponents(registry);
    RegisterMenusComponents(registry);
    // Three ways to have no usable scene name: a wrong capital ("Gameplay" for "GamePlay"), a
    // field left out, and an empty string. Each must give exactly one fault.
    for (const char* c :
         {R"({"type": "loading", "fields": {"sceneName": "Gameplay"}})",
          R"({"type": "loading4sec"})", R"({"type": "Loading", "fields": {"scenenname": ""}})"}) {
        auto data =
            ParseScene(std::string(R"({"objects": [{"name": "P", "components": [)") + c + "]}]}",
                       "inline.json", {});
        ValidateScene(*data, registry);
        ASSERT_EQ(data->faults.size(), 1u) << c;
        EXPECT_NE(data->faults[0].message.find("is not a scene a loading screen leads to"),
                  std::string::npos)
            << data->faults[0].message;
    }
}

}  // namespace
}  // namespace ds::test
