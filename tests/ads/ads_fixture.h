// A world with the simulated ad network, an ad manager and a record of the "ad" trace.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../core/fixture.h"
#include "ads/adsmanager.h"
#include "core/events.h"
#include "core/log.h"
#include "garage/garage.h"
#include "menus/level.h"
#include "menus/mainmanu.h"
#include "platform/adnet/sim.h"

namespace ds::test {

/// One "ad" trace event with the game time it was seen at.
struct AdEvent {
    double time;
    Event e;
    std::string Str(std::string_view k) const { return e.Str(k); }
};

struct AdsWorld : World {
    adnet::SimAdNetwork& sim = adnet::SimAds(engine);
    adnet::SimConsent& consent = adnet::SimConsentModule(engine);
    adnet::SimCrashReporter& crash = adnet::SimCrash(engine);
    LogCapture log;
    std::vector<AdEvent> trace;
    Subscription sub = engine.events().Subscribe([this](const Event& e) {
        if (e.type == EventType::Ad) trace.push_back({engine.time(), e});
    });

    /// A manager whose designer-set fields `setup` fills before it wakes.
    AdsManager& Manager(const std::function<void(AdsManager&)>& setup = {}) {
        GameObject& o = engine.CreateObject("AdsManager");
        o.SetActive(false);
        AdsManager& m = o.AddComponent<AdsManager>();
        if (setup) setup(m);
        o.SetActive(true);
        return m;
    }

    /// Trace events with this "call" (or "event") name, optionally of one ad kind.
    std::vector<AdEvent> Calls(std::string_view call, std::string_view kind = {}) const {
        return Select("call", call, kind);
    }
    std::vector<AdEvent> Answers(std::string_view event, std::string_view kind = {}) const {
        return Select("event", event, kind);
    }
    /// The "unit" of every call of that name, in order.
    std::vector<std::string> Units(std::string_view call, std::string_view kind = {}) const {
        std::vector<std::string> out;
        for (const auto& c : Calls(call, kind)) out.push_back(c.Str("unit"));
        return out;
    }
    int LogCount(std::string_view line) const {
        int n = 0;
        for (const auto& l : log.Lines()) n += l == line;
        return n;
    }

  private:
    std::vector<AdEvent> Select(std::string_view field, std::string_view name,
                                std::string_view kind) const {
        std::vector<AdEvent> out;
        for (const auto& t : trace)
            if (t.Str(field) == name && (kind.empty() || t.Str("kind") == kind)) out.push_back(t);
        return out;
    }
};

// Screens that record the grants they receive, installed as the screens' instance.
inline std::vector<std::string>* g_grants = nullptr;
struct LevelDouble : Level {
    void UnlockByAd() override { g_grants->push_back("Level"); }
};
struct Level1Double : Level1 {
    void UnlockByAd() override { g_grants->push_back("Level1"); }
};
struct MainmanuDouble : Mainmanu {
    void UnlockByAd() override { g_grants->push_back("Mainmanu"); }
};
struct GarageDouble : Garage {
    void BUY_ADD() override { g_grants->push_back("Garage"); }
};

}  // namespace ds::test
