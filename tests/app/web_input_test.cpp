// The page's driving input on the shipped driving-test level: it moves the car only while the
// game shows its driving controls, and what it held is let go of when they go.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/game.h"
#include "app/web_input.h"
#include "app/web_protocol.h"
#include "core/log.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "menus/level.h"
#include "platform/physics/vehicle.h"

namespace ds::app {
namespace {

constexpr double kFrame = 1.0 / 60;

struct PageLevel {
    LogCapture quiet;
    Game game{[] {
        GameOptions o;
        o.contentDir = DefaultContentDir();
        o.inMemoryStore = true;
        o.sceneAfterBoot = "GamePlay";
        return o;
    }()};
    Engine& e = game.engine();
    PageInputs& page = e.AddSystem<PageInputs>(e);
    SceneMirror mirror{e};

    PageLevel() {
        Level::Levelno = 4;  // a level without a cut scene: the engine button is up at once
        Garage::CarIndex = 0;
        MobileControls::Of(e).input = {};
        EXPECT_TRUE(game.Boot());
        for (int i = 0; i < 30 * 60 && !Shown("EngineBtn"); ++i) e.Step(kFrame);
        EXPECT_TRUE(Shown("EngineBtn"));
    }
    ~PageLevel() {
        Level::Levelno = 0;
        MobileControls::Of(e).input = {};
    }
    bool Shown(const char* name) const {
        GameObject* o = e.Find(name);
        return o && o->activeInHierarchy();
    }
    void Seconds(double s) {
        const double end = e.time() + s;
        while (e.time() < end) e.Step(kFrame);
    }
    // Holds the gas for `s` seconds as the page sends it, and lets go; the metres driven.
    float Drive(double s) {
        const Vec3 from = VehicleController::player(e)->transform().position();
        DriveInput gas;
        gas.controls.gas = true;
        page.Queue(gas);
        Seconds(s);
        page.Queue(DriveInput{});
        Seconds(0.1);
        const Vec3 to = VehicleController::player(e)->transform().position();
        return Distance(from, to);
    }
    int ControlsInMirror() {
        const auto j = nlohmann::json::parse(mirror.Snapshot());
        return j.value("controls", -1);
    }
    std::size_t Throttles() const {
        std::size_t n = 0;
        for (std::size_t at = 0;
             (at = page.script().find("input throttle", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
};

TEST(PageInputs, DriveInputCountsOnlyWhileTheGameShowsItsDrivingControls) {
    PageLevel l;
    EXPECT_FALSE(DrivingControlsShown(l.e));
    EXPECT_EQ(l.ControlsInMirror(), 0);
    EXPECT_LT(l.Drive(2), 0.05f) << "before engine and seatbelt the pedals are not there";
    EXPECT_EQ(l.Throttles(), 0u) << "and nothing is recorded";

    l.page.Queue(PressInput{"EngineBtn"});
    l.Seconds(0.5);
    EXPECT_FALSE(DrivingControlsShown(l.e)) << "the seatbelt comes first";
    EXPECT_LT(l.Drive(1), 0.05f);
    l.page.Queue(PressInput{"SeatbeltBtn"});
    l.Seconds(2.5);
    ASSERT_TRUE(DrivingControlsShown(l.e));
    EXPECT_EQ(l.ControlsInMirror(), 1);
    EXPECT_GT(l.Drive(2), 2.0f);
    EXPECT_EQ(l.Throttles(), 2u) << "gas, then let go";

    // Held when the pause comes: let go of at once, and the pedal does nothing in pause.
    DriveInput gas;
    gas.controls.gas = true;
    l.page.Queue(gas);
    l.Seconds(0.2);
    EXPECT_TRUE(MobileControls::Of(l.e).input.gas);
    l.page.Queue(PressInput{"PauseBtn"});
    l.Seconds(0.5);
    EXPECT_FALSE(DrivingControlsShown(l.e));
    EXPECT_FALSE(MobileControls::Of(l.e).input.gas);
    EXPECT_EQ(l.Throttles(), 4u) << "the release is recorded, so a replay lets go too";
    l.page.Queue(gas);
    l.Seconds(0.2);
    EXPECT_FALSE(MobileControls::Of(l.e).input.gas);
    EXPECT_EQ(l.Throttles(), 4u);

    // Back to driving, then the clock runs out: the failure panel covers the controls.
    l.page.Queue(PressInput{"ResumeBtn"});
    l.Seconds(0.2);
    ASSERT_TRUE(DrivingControlsShown(l.e));
    Gamemanager::instance->fail();
    l.Seconds(0.1);
    EXPECT_TRUE(l.Shown("playerbtn")) << "the game leaves its controls as they were";
    EXPECT_FALSE(DrivingControlsShown(l.e)) << "but the panel is over them";
    EXPECT_EQ(l.ControlsInMirror(), 0);
    l.page.Queue(gas);
    l.Seconds(0.2);
    EXPECT_FALSE(MobileControls::Of(l.e).input.gas);
    EXPECT_EQ(l.Throttles(), 4u);
}

}  // namespace
}  // namespace ds::app
