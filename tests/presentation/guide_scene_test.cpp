// The shipped parking levels' guide line: drawn from the car to the spot once the engine is
// on, and redrawn from where the car is as it drives.
#include <gtest/gtest.h>

#include <cmath>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/statics.h"
#include "level/uiscript.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"

namespace ds::test {
namespace {

constexpr double kFrame = 1.0 / 60;

// Distance over the ground. Height is left out, so a line drawn higher or lower than the car's
// position still counts as starting at the car.
float Flat(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

struct GuideCase {
    // `level` picks both the level to load and its guide line, `vehicle` the car index and the
    // matching entry of Player.
    int level, vehicle;
};

class GuideLine : public ::testing::TestWithParam<GuideCase> {};

TEST_P(GuideLine, StartsAtTheCarAndIsRedrawnFromWhereItDrives) {
    const auto [L, V] = GetParam();
    // Declared before the game, so it is destroyed after it and spans the game's whole life.
    FreshLaunch fresh;
    LogCapture log;
    app::GameOptions o;
    o.contentDir = app::DefaultContentDir();
    o.inMemoryStore = true;
    app::Game game(o);
    Engine& engine = game.engine();
    // Level and car are chosen through statics, so both are set before the scene is loaded.
    GarageStatics::CarIndex = V;
    Level1Statics::Levelno = L;
    ASSERT_TRUE(engine.LoadSceneNow("ParkingGamePlay"));
    engine.Step(kFrame);
    UIScript& ui = *UIScript::UIs;
    GameObject& car = *ui.Player[V];
    // Waits for the button for at most 1800 frames, 30 s of game time, so a button that never
    // shows cannot hang the test.
    for (int i = 0; i < 60 * 30 && !ui.EngineBtn->activeInHierarchy(); ++i) engine.Step(kFrame);
    ASSERT_TRUE(PressButton(engine, "EngineBtn"));
    for (int i = 0; i < 30; ++i) engine.Step(kFrame);

    GameObject* guide = PlayerParkingStatics::Parking->GuideLine(L);
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(guide->activeInHierarchy());
    const LineRenderer& line = *guide->GetComponent<LineRenderer>();
    ASSERT_GE(line.positionCount(), 2);
    // Copied, as is the spot below: both are compared again after the car has moved and the line
    // has been redrawn.
    const Vec3 start = car.transform().position();
    EXPECT_LT(Flat(line.positions().front(), start), 1.0f);
    const Vec3 spot = line.positions().back();

    MobileControls::Of(engine).input.gas = true;
    for (int i = 0; i < 90; ++i) engine.Step(kFrame);
    MobileControls::Of(engine).input.gas = false;
    engine.Step(kFrame);
    const Vec3 now = car.transform().position();
    // Makes the check below mean something. The old line began within 1 m of the start, so with
    // the car more than 2 m away a line left as it was would begin more than 1 m from it.
    ASSERT_GT(Flat(now, start), 2.0f) << "the car drove";
    for (int i = 0; i < 6; ++i) engine.Step(kFrame);  // one period of redrawing
    ASSERT_GE(line.positionCount(), 2);
    EXPECT_LT(Flat(line.positions().front(), car.transform().position()), 1.0f);
    EXPECT_LT(Flat(line.positions().back(), spot), 0.01f) << "still ends at the spot";
}

INSTANTIATE_TEST_SUITE_P(Shipped, GuideLine,
                         ::testing::Values(GuideCase{0, 0}, GuideCase{4, 1}, GuideCase{9, 3}));

}  // namespace
}  // namespace ds::test
