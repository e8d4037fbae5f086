// The shipped gameplay scenes, loaded for one level and vehicle and stepped at a fixed frame
// time, with the shared statics put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../support/fresh_launch.h"
#include "ads/adsmanager.h"
#include "app/game.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"

namespace ds::test {

inline app::GameOptions ShippedContent() {
    app::GameOptions o;
    o.contentDir = app::DefaultContentDir();
    o.inMemoryStore = true;
    return o;
}

struct SceneWorld {
    FreshLaunch fresh;
    LogCapture log;
    app::Game game{ShippedContent()};
    Engine& engine = game.engine();
    double dt;
    double t0 = 0;  // game time of the manager's Start
    /// "log:<line>", "active:<path>:<0|1>", "scene:<name>" and "ad:<call>:<kind>" in the
    /// order they happened.
    std::vector<std::string> journal;
    Subscription sub = engine.events().Subscribe([this](const Event& e) {
        if (e.type == EventType::Log) journal.push_back("log:" + e.Str("text"));
        if (e.type == EventType::Active) {
            const EventValue* on = e.Find("active");
            journal.push_back("active:" + e.Str("object") + ":" +
                              (on && std::get<bool>(*on) ? "1" : "0"));
        }
        if (e.type == EventType::Scene) journal.push_back("scene:" + e.Str("name"));
        if (e.type == EventType::Ad) journal.push_back("ad:" + e.Str("call") + ":" + e.Str("kind"));
    });

    explicit SceneWorld(double frame = 1.0 / 60) : dt(frame) {}

    /// An ad manager that survives the scene loads, as the boot scene leaves one.
    AdsManager& WithAds() {
        GameObject& o = engine.CreateObject("AdsManager");
        engine.DontDestroyOnLoad(&o);
        return o.AddComponent<AdsManager>();
    }

    /// Loads `scene` for level L and vehicle V; the manager starts in the first frame.
    void Play(std::string_view scene, int L, int V = 0) {
        if (scene == "GamePlay")
            Level::Levelno = L;
        else
            Level1::Levelno = L;
        Garage::CarIndex = V;
        ASSERT_TRUE(engine.LoadSceneNow(scene)) << scene;
        engine.Step(dt);
        t0 = engine.time();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Step(dt);
    }
    /// Steps until `t` game seconds after the manager's Start.
    void RunTo(double t) {
        while (engine.time() - t0 < t - 1e-9) engine.Step(dt);
    }
    void Run(double seconds) { RunTo(engine.time() - t0 + seconds); }
    /// Presses the live button of that name, as the player would.
    bool Press(std::string_view button) { return PressButton(engine, button); }
    int LogCount(std::string_view line) const {
        int n = 0;
        for (const auto& l : log.Lines()) n += l == line;
        return n;
    }
    /// Position of the first journal entry equal to `entry`, or -1.
    int JournalIndex(std::string_view entry) const {
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i] == entry) return static_cast<int>(i);
        return -1;
    }

    Gamemanager& gm() { return *Gamemanager::instance; }
    UIScript& ui() { return *UIScript::UIs; }
    /// The live manager of either gameplay scene.
    LevelManager& manager() {
        if (Gamemanager::instance) return gm();
        return ui();
    }
};

/// Whether an object is shown (active in the hierarchy); a missing one counts as hidden.
inline bool Shown(const GameObject* o) {
    return o && o->activeInHierarchy();
}
inline bool Shown(const Ref<GameObject>& o) {
    return Shown(o.get());
}

}  // namespace ds::test
