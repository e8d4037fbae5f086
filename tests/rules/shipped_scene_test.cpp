// The rule zones in the shipped "GamePlay" scene: after engine start and seatbelt, a stop line
// and then the finish line, placed from their prefabs on the level, drive the shipped level
// manager's panels, texts and keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../level/scene_world.h"
#include "app/script.h"
#include "core/events.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "rules_world.h"
#include "scene/validate.h"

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

/// Starts the engine and fastens the seatbelt on the level being played.
void StartDriving(SceneWorld& w) {
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    w.Run(2.1);
    ASSERT_TRUE(Shown(w.gm().playerbtn.get()));
}

/// Puts the vehicle, at rest, into the zone of that name on the level being played, as the
/// runner's script does, and runs `stay` seconds.
void DriveInto(SceneWorld& w, std::string_view name, double stay) {
    GameObject* zone = nullptr;
    if (GameObject* level = At(w.gm().levels, Level::Levelno).get())
        for (GameObject* group : level->children())
            if (group->name() == "Zones")
                for (GameObject* z : group->children())
                    if (z->name() == name) zone = z;
    ASSERT_TRUE(zone) << "no zone " << name;
    app::ScriptCommand c;
    c.kind = app::ScriptCommand::Teleport;
    c.position = zone->transform().position() + Vec3{0, 1, 0};
    c.yaw = zone->transform().eulerAngles().y;
    app::ScriptPlayer::Execute(w.engine, c);
    w.Run(stay);
}

/// Waits for the completion panel and its counters; what they credited to "TotalScore".
int CreditOfTheCompletion(SceneWorld& w, const Ref<GameObject>& panel) {
    for (int i = 0; i < 600 && !Shown(panel.get()); ++i) w.Frames(1);
    EXPECT_TRUE(Shown(panel.get()));
    const int atPanel = w.engine.prefs().GetInt(keys::TotalScore);
    w.Run(2.5);
    return w.engine.prefs().GetInt(keys::TotalScore) - atPanel;
}

// The brake button of each gameplay scene, held and let go, drags the driven vehicle (not
// vehicle 0) and, in the parking scene, lights its brake light while held.
TEST(ShippedBrakeButton, HeldItDragsTheDrivenVehicleLetGoItReleases) {
    struct Case {
        const char* scene;
        float held, released;
        bool light;
    } cases[] = {{"GamePlay", 3, 0.01f, false}, {"ParkingGamePlay", 5.5f, 0.1f, true}};
    for (const Case& c : cases) {
        SceneWorld w;
        w.Play(c.scene, 4, 2);
        LevelManager& m = w.manager();
        for (int i = 0; i < 3000 && !Shown(m.EngineBtn); ++i) w.Frames(1);
        ASSERT_TRUE(w.Press("EngineBtn")) << c.scene;
        w.Run(0.2);
        if (w.Press("SeatbeltBtn")) w.Run(2.1);
        ASSERT_TRUE(Shown(m.playerbtn)) << c.scene;
        GameObject* car = At(m.Player, 2).get();
        ASSERT_TRUE(car);
        auto* body = car->GetComponent<Rigidbody>();
        GameObject* light = nullptr;
        for (GameObject* part : car->children())
            if (part->name() == "BrakeLight") light = part;
        ASSERT_TRUE(light) << c.scene;
        ASSERT_TRUE(w.Press("Break")) << c.scene;
        EXPECT_EQ(body->drag, c.held) << c.scene;
        EXPECT_EQ(light->activeSelf(), c.light) << c.scene;
        ASSERT_TRUE(ReleaseButton(w.engine, "Break")) << c.scene;
        EXPECT_EQ(body->drag, c.released) << c.scene;
        EXPECT_FALSE(light->activeSelf()) << c.scene;
    }
}

// The HUD's engine and seatbelt lamps are dull until the player starts the engine and fastens
// the seatbelt, then lit.
TEST(ShippedHud, TheEngineAndSeatbeltLampsLightAsThePlayerGetsReady) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    GameObject* engine = w.engine.FindAny("EngineLampOn");
    GameObject* belt = w.engine.FindAny("SeatbeltLampOn");
    ASSERT_TRUE(engine && belt);
    EXPECT_FALSE(Shown(engine));
    EXPECT_FALSE(Shown(belt));
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    EXPECT_TRUE(Shown(engine));
    EXPECT_FALSE(Shown(belt));
    ASSERT_TRUE(w.Press("SeatbeltBtn"));
    EXPECT_TRUE(Shown(belt));
}

// The headlight button cycles off, dipped, full beam and off again by activating one of the
// three headlight objects; the lamps switched are those of store vehicle carNumber - 1, and a
// store vehicle past the lists switches nothing (a log line, no stray index).
TEST(ShippedHeadlights, TheButtonCyclesOffDimDarkOnTheChosenVehiclesLamps) {
    SceneWorld w;
    w.Play("GamePlay", 4, 0);
    StartDriving(w);
    GameObject* car = At(w.gm().Player, 0).get();
    auto lamp = [&](std::string_view name) {
        for (GameObject* part : car->children())
            if (part->name() == name) return part->activeSelf();
        ADD_FAILURE() << name;
        return false;
    };
    struct Step {
        const char* button;
        bool dim, dark;
    } steps[] = {{"HeadlightOffBtn", true, false},
                 {"HeadlightDimBtn", false, true},
                 {"HeadlightDarkBtn", false, false},
                 {"HeadlightOffBtn", true, false}};
    for (const Step& s : steps) {
        ASSERT_TRUE(w.Press(s.button)) << s.button;
        EXPECT_EQ(lamp("HeadLightDim"), s.dim) << s.button;
        EXPECT_EQ(lamp("HeadLightDark"), s.dark) << s.button;
    }
    storeStatics::carNumber = 7;
    ASSERT_TRUE(w.Press("HeadlightDimBtn"));
    EXPECT_TRUE(lamp("HeadLightDim")) << "vehicle 0's lamps untouched";
    EXPECT_TRUE(w.log.Contains("has no entry 6 (it has 4); the action is skipped"));
}

// Three completions in one run: each credits its own level's points and the bonus, never an
// earlier level's points again.
TEST(ShippedGamePlay, EachCompletionCreditsOnlyWhatItsOwnLevelEarned) {
    SceneWorld w;
    w.Play("GamePlay", 9, 1);
    StartDriving(w);
    DriveInto(w, "StopLine", 6.1);
    DriveInto(w, "Finish", 0);
    EXPECT_EQ(CreditOfTheCompletion(w, w.gm().completepanel), 50 + 100);

    w.Play("GamePlay", 9, 1);
    StartDriving(w);
    DriveInto(w, "Finish", 0);
    EXPECT_EQ(CreditOfTheCompletion(w, w.gm().completepanel), 100);

    w.Play("ParkingGamePlay", 0, 1);
    w.Run(w.ui().DurationCutScene[0] + 0.1);
    ASSERT_TRUE(w.Press("EngineBtn"));
    w.Run(0.2);
    GameObject* car = At(w.ui().Player, 1).get();
    ASSERT_TRUE(PlacePrefab(w.engine, "zone_complete", car->transform().position()));
    EXPECT_EQ(CreditOfTheCompletion(w, w.ui().completepanel), 100);
}

// Driving-test level 2 without signalling at either turn, stopping 6 s at both stop lines:
// the two turn fines close while the stop checks are pending, and the stops are rewarded.
TEST(ShippedGamePlay, ATurnFineClosingDuringAStopCheckLeavesTheStopRewarded) {
    SceneWorld w;
    std::vector<std::string> fines;
    int rewards = 0;
    Subscription sub = w.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Text && e.Str("object").ends_with("FineText") &&
            !e.Str("text").empty())
            fines.push_back(e.Str("text"));
        const EventValue* on = e.Find("active");
        if (e.type == EventType::Active && e.Str("object").ends_with("RewardPnl") && on &&
            std::get<bool>(*on))
            ++rewards;
    });
    w.Play("GamePlay", 1, 0);
    Gamemanager& gm = w.gm();
    for (int i = 0; i < 60 * 40 && !Shown(gm.EngineBtn.get()); ++i) w.Frames(1);
    StartDriving(w);
    DriveInto(w, "RightTurn", 1);
    DriveInto(w, "StopLine", 6);
    DriveInto(w, "LeftTurn", 1);
    DriveInto(w, "StopLine2", 6);
    DriveInto(w, "Finish", 4);
    EXPECT_EQ(fines, (std::vector<std::string>{At(gm.Fine, 4), At(gm.Fine, 3)}));
    EXPECT_EQ(rewards, 2);
    EXPECT_EQ(gm.RewardText->text(), At(gm.Reward, 0));
    EXPECT_EQ(Gamemanager::Score, 100);
    EXPECT_EQ(Gamemanager::BrakeScore, -40);
    EXPECT_TRUE(Shown(gm.completepanel.get()));
}

// Every zone prefab placed on the shipped level, with the rule components on its vehicles,
// passes the scene checks of the level manager and of the rules.
TEST(ShippedGamePlay, EveryZonePrefabPlacedOnTheShippedLevelIsSound) {
    using nlohmann::json;
    const auto scenes = std::filesystem::path(DS_SOURCE_DIR) / "content" / "scenes";
    json scene = json::parse(*ReadTextFile(scenes / "gameplay.json"));
    json* zones = nullptr;
    for (json& root : scene["objects"]) {
        if (root["name"] == "Vehicles") {
            for (json& car : root["children"])
                car["overrides"][""]["components"] = json::parse(
                    R"([{"type": "Gameplay"}, {"type": "doubleline"}, {"type": "character"}])");
        }
        if (root["name"] != "Levels") continue;
        for (json& child : root["children"][0]["children"])
            if (child["name"] == "Zones") zones = &child;
    }
    ASSERT_TRUE(zones) << "the shipped level has a Zones object";
    float z = 0;
    for (const char* prefab :
         {"zone_complete",       "zone_arrowcollid",     "zone_stoplz",        "zone_roadwalk",
          "zone_indicator_left", "zone_indicator_right", "zone_prompt_left",   "zone_prompt_right",
          "zone_prompt_stop",    "zone_prompt_crossing", "zone_prompt_signal", "zone_signal_red",
          "zone_signal_green",   "zone_signal_yellow",   "zone_uturn",         "zone_uturn_reward",
          "zone_uturn_fine",     "zone_yield",           "zone_no_uturn",      "zone_finish",
          "zone_gate",           "zone_doubleline",      "zone_barrier",       "pedestrian",
          "checkpoint_coin",     "checkpoint_rect"}) {
        (*zones)["children"].push_back(
            {{"prefab", prefab}, {"transform", {{"position", {0, 0, z += 10}}}}});
    }
    auto data = ParseScene(scene.dump(), (scenes / "gameplay.json").string(),
                           PrefabsNextTo(scenes / "gameplay.json"));
    ComponentRegistry registry;
    app::RegisterAllComponents(registry);
    ValidateScene(*data, registry);
    for (const Fault& f : data->faults) ADD_FAILURE() << FormatFault(f);
}

}  // namespace
}  // namespace ds::test
