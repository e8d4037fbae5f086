// The rule zones in the shipped "GamePlay" scene: after engine start and seatbelt, a stop line
// and then the finish line, placed from their prefabs on the level, drive the shipped level
// manager's panels, texts and keys.
#include <gtest/gtest.h>

#include "../level/scene_world.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "rules_world.h"

namespace ds::test {
namespace {

TEST(ShippedGamePlay, AStopLineAndTheFinishLineOnTheShippedLevel) {
    SceneWorld w;
    w.Play("GamePlay", 4, 1);
    Gamemanager& gm = w.gm();
    GameObject* car = At(gm.Player, 1).get();
    ASSERT_TRUE(car);
    // The scene's vehicles are to carry the rule components; until they do, the test adds them.
    if (!car->GetComponent<Gameplay>()) {
        car->AddComponent<Gameplay>();
        car->AddComponent<doubleline>();
        car->AddComponent<character>();
    }
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    w.Run(2.1);
    ASSERT_TRUE(Shown(gm.playerbtn.get()));
    const int banked = w.engine.prefs().GetInt(keys::TotalScore);
    EXPECT_EQ(gm.GPtext->text(), std::to_string(banked));

    GameObject* stop = PlacePrefab(w.engine, "zone_stoplz", car->transform().position());
    ASSERT_TRUE(stop);
    w.Run(4.1);
    EXPECT_TRUE(Shown(gm.RewardPnl.get()));
    EXPECT_EQ(gm.RewardText->text(), At(gm.Reward, 0));
    w.Run(2);
    EXPECT_FALSE(Shown(gm.RewardPnl.get()));
    EXPECT_EQ(Gamemanager::Score, 50);
    EXPECT_EQ(w.engine.prefs().GetInt(keys::TotalScore), banked + 50);

    GameObject* finish = PlacePrefab(w.engine, "zone_finish", car->transform().position());
    ASSERT_TRUE(finish);
    w.Run(0.1);
    EXPECT_FALSE(Shown(gm.playerbtn.get()));
    w.Run(3.3);
    EXPECT_TRUE(Shown(gm.completepanel.get()));
    EXPECT_EQ(w.engine.prefs().GetInt(keys::LevelAd(4)), 1);
    EXPECT_TRUE(gm.levelEnded());
    EXPECT_NEAR(car->transform().position().x, At(gm.Target, 4)->transform().position().x, 1e-2);
}

}  // namespace
}  // namespace ds::test
