// A driving-test level in miniature for the rule zones: a level manager holding every panel,
// text, sound and list the rules touch (not started: the test plays its part), a floating
// player vehicle with the rule components, and zones placed from the shipped prefabs. The
// vehicle is moved into and out of zones by teleporting it; the physics world reports the
// enter and leave in its next fixed step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../support/fresh_launch.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/register.h"
#include "level/timers.h"
#include "level/uiscript.h"
#include "platform/physics/camera.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/widgets.h"
#include "rules/gameplay.h"
#include "rules/playerparking.h"
#include "rules/register.h"
#include "rules/signals.h"
#include "rules/zones.h"
#include "scene/loader.h"
#include "scene/registry.h"
#include "scene/scene_data.h"

namespace ds::test {

inline constexpr double kFrame = 1.0 / 60.0;

inline std::filesystem::path Prefabs() {
    return std::filesystem::path(DS_SOURCE_DIR) / "content" / "prefabs";
}

/// The registry the prefabs are built with.
inline ComponentRegistry& RulesRegistry() {
    static ComponentRegistry r;
    if (r.size() == 0) {
        RegisterPlatformComponents(r);
        RegisterLevelComponents(r);
        RegisterRulesComponents(r);
    }
    return r;
}

/// Builds prefab `name` as a new root at `pos`, named `as` when given; nullptr on a fault.
inline GameObject* PlacePrefab(Engine& engine, std::string_view name, Vec3 pos,
                               std::string_view as = {}) {
    std::string obj = "{\"prefab\": \"" + std::string(name) + "\"";
    if (!as.empty()) obj += ", \"name\": \"" + std::string(as) + "\"";
    obj += ", \"transform\": {\"position\": [" + std::to_string(pos.x) + ", " +
           std::to_string(pos.y) + ", " + std::to_string(pos.z) + "]}}";
    auto data =
        ParseScene("{\"objects\": [" + obj + "]}", "placed.json", PrefabDirectory(Prefabs()));
    const std::size_t before = engine.roots().size();
    if (!BuildScene(engine, *data, RulesRegistry())) {
        for (const Fault& f : data->faults) ADD_FAILURE() << FormatFault(f);
        return nullptr;
    }
    return engine.roots().size() > before ? engine.roots().back() : nullptr;
}

struct RulesWorld {
    FreshLaunch fresh;
    LogCapture log;
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();

    GameObject& managerObject = engine.CreateObject("GameManager");
    Gamemanager& gm = managerObject.AddComponent<Gamemanager>();
    GameObject& car = engine.CreateObject("Car");
    Rigidbody* body = nullptr;
    Gameplay* rules = nullptr;
    Vec3 away{0, 10, -200};  // where the vehicle waits outside every zone
    int nextZone = 0;

    explicit RulesWorld(int level = 0, int vehicle = 0) {
        LevelStatics::Levelno = level;
        GarageStatics::CarIndex = vehicle;
        gm.SetEnabled(false);  // the test plays the manager's part; its fields are set below
        Gamemanager::instance.Claim(&gm);
        BuildManager();
        BuildCar();
    }

    GameObject& Object(std::string name, const Ref<GameObject>& parent = nullptr,
                       bool active = true) {
        GameObject& o =
            engine.CreateObject(std::move(name), parent ? parent.get() : &managerObject);
        o.SetActive(active);
        return o;
    }
    Text* Label(std::string name) { return &Object(std::move(name)).AddComponent<Text>(); }
    AudioSource* Sound(std::string name) {
        return &Object(std::move(name), sounds).AddComponent<AudioSource>();
    }

    void BuildManager() {
        for (auto [field, ptr] : {
                 std::pair{"playerbtn", &gm.playerbtn},
                 {"pausepanel", &gm.pausepanel},
                 {"failpanel", &gm.failpanel},
                 {"completepanel", &gm.completepanel},
                 {"FinePnl", &gm.FinePnl},
                 {"RewardPnl", &gm.RewardPnl},
                 {"CoinsAnim", &gm.CoinsAnim},
                 {"SignalSpriteYellow", &gm.SignalSpriteYellow},
                 {"SignalSpriteGreen", &gm.SignalSpriteGreen},
                 {"SignalSpriteRed", &gm.SignalSpriteRed},
                 {"ParkingSprite", &gm.ParkingSprite},
                 {"SplitOpn", &gm.SplitOpn},
                 {"Splitclose", &gm.Splitclose},
                 {"instrationdoblline", &gm.instrationdoblline},
             }) {
            *ptr = &Object(field, nullptr, false);
        }
        gm.trafficspanr = &Object("trafficspanr");
        gm.playerbtn->SetActive(true);
        gm.LeftBnt = &Object("LeftBnt", nullptr, false);
        gm.RightBtn = &Object("RightBtn");
        for (GameObject* b : {gm.LeftBnt.get(), gm.RightBtn.get()})
            b->AddComponent<Animator>().SetEnabled(false);
        gm.enviormnt = &Object("enviormnt");
        Object("Scenery", gm.enviormnt);
        Object("OpenGate", gm.enviormnt, false).AddComponent<Animator>().SetEnabled(false);
        Object("ClosedGate", gm.enviormnt);
        gm.allsounds = &Object("allsounds");
        Object("LevelSounds", gm.allsounds);
        Object("EndMusic", gm.allsounds, false);
        gm.rcccam = &Object("rcccam");
        Object("Camera", &Object("Pivot", gm.rcccam)).AddComponent<Camera>();
        gm.GPtext = Label("GPtext");
        gm.RewardText = Label("RewardText");
        gm.FineText = Label("FineText");
        for (int k = 0; k < 7; ++k) {
            gm.Reward.push_back("R" + std::to_string(k));
            gm.Fine.push_back("F" + std::to_string(k));
        }
        sounds = &Object("Sounds");
        for (auto [field, ptr] : {
                 std::pair{"StopSound", &gm.StopSound},
                 {"RoadCrossSound", &gm.RoadCrossSound},
                 {"SignalVoice", &gm.SignalVoice},
                 {"SpeedVoice", &gm.SpeedVoice},
                 {"RightVoice", &gm.RightVoice},
                 {"LeftVoice", &gm.LeftVoice},
                 {"U_turnVoice", &gm.U_turnVoice},
                 {"YieldVoice", &gm.YieldVoice},
                 {"DontU_turnVoice", &gm.DontU_turnVoice},
                 {"trfficchallnsound", &gm.trfficchallnsound},
                 {"EndSound", &gm.EndSound},
                 {"ChkPointsound", &gm.ChkPointsound},
                 {"DoubleLineVoice", &gm.DoubleLineVoice},
             }) {
            *ptr = Sound(field);
            (*ptr)->clip = {field};
            (*ptr)->loop = true;  // a voice plays until a rule stops it
        }
        GameObject& levelsHolder = Object("Levels");
        for (int L = 0; L < 10; ++L) {
            GameObject& l = Object("Level" + std::to_string(L), &levelsHolder);
            l.AddComponent<TimerSeconds>().timeRemaining = 1000;
            for (const char* c : {"Road", "Zones", "UturnSignA", "UturnSignB"}) Object(c, &l);
            GameObject& t = Object("Target" + std::to_string(L), &levelsHolder);
            t.transform().SetPosition({5, 10, 50});
            gm.levels.push_back(&l);
            gm.Target.push_back(&t);
            gm.target.push_back(90);
        }
    }

    void BuildCar() {
        car.SetTag("Player");
        car.transform().SetPosition(away);
        body = &car.AddComponent<Rigidbody>();
        body->mass = 1200;
        body->useGravity = false;  // floats: only the rules and the test move it
        car.AddComponent<BoxCollider>().size = {1.8f, 1.3f, 4.2f};
        car.AddComponent<VehicleController>();
        rules = &car.AddComponent<Gameplay>();
        car.AddComponent<doubleline>();
        car.AddComponent<character>();
        for (const char* c : {"SmokeEffect", "TicketEffect", "PoliceEffect"})
            Object(c, &car, false);
        GameObject& lamps = Object("Lamps");
        for (int V = 0; V < 4; ++V) {
            gm.Player.push_back(V == GarageStatics::CarIndex ? &car
                                                             : &Object("OtherCar", &lamps, false));
            gm.IndicatorLightsLeft.push_back(&Object("Left" + std::to_string(V), &lamps, false));
            gm.IndicatorLightsRight.push_back(&Object("Right" + std::to_string(V), &lamps, false));
        }
        engine.Step(kFrame);  // Start
    }

    /// A zone from a shipped prefab, placed apart from the others.
    GameObject& Zone(std::string_view prefab, std::string_view as = {}) {
        GameObject* z =
            PlacePrefab(engine, prefab, {40.0f * static_cast<float>(++nextZone), 10, 0}, as);
        EXPECT_TRUE(z) << prefab;
        return *z;
    }
    /// Moves the vehicle to `p` and runs until the physics has seen it there.
    void MoveTo(Vec3 p) {
        car.transform().SetPosition(p);
        Frames(2);
    }
    /// Moves the vehicle into the zone; returns the game time of the enter event's frame.
    double Enter(GameObject& zone) {
        car.transform().SetPosition(zone.transform().position());
        for (int i = 0; i < 4 && rules->Colliders != &zone; ++i) engine.Step(kFrame);
        EXPECT_EQ(rules->Colliders, &zone) << "the vehicle did not enter " << zone.name();
        return engine.time();
    }
    void Leave() { MoveTo(away); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(kFrame);
    }
    /// Runs until game time `t` (the first frame at or after it).
    void RunTo(double t) {
        while (engine.time() < t - 1e-9) engine.Step(kFrame);
    }
    int Total() { return engine.prefs().GetInt(keys::TotalScore); }
    static bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
    static bool ColliderOn(const GameObject& o) {
        auto* c = o.GetComponent<BoxCollider>();
        return c && c->enabled();
    }

    GameObject* sounds = nullptr;
};

/// Collects the trace events of some types, in order, as "type:object:detail".
struct Journal {
    explicit Journal(Engine& engine)
        : sub(engine.events().Subscribe([this](const Event& e) { Note(e); })) {}
    void Note(const Event& e) {
        if (e.type == EventType::Audio)
            lines.push_back("audio:" + e.Str("object") + ":" + e.Str("action"));
        else if (e.type == EventType::Active)
            lines.push_back("active:" + e.Str("object"));
        else if (e.type == EventType::Level)
            lines.push_back("level:" + e.Str("outcome") + ":" + std::to_string(e.Int("level")));
    }
    std::vector<std::string> lines;
    Subscription sub;
    int IndexOf(std::string_view prefix) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

}  // namespace ds::test
