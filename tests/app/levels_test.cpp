// Every shipped level, driven through the runner by the autopilot: the careful one completes
// it, in each of the garage's vehicles, within its countdown, without a fine and without
// touching a kerb, a parked car or anything else solid, writes the level's unlock key and has
// the completion counters credit the banked points; the reckless one is fined on every
// driving-test level.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "app/runner.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "core/ref.h"
#include "garage/garage.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "menus/level.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/traffic.h"
#include "rules/gameplay.h"
#include "rules/zones.h"
#include "scene/scene_data.h"

namespace ds::app {
namespace {

// A box's footprint on the ground: centre, unit axes and half extents in x and z.
struct Footprint {
    // a and b are the box's right and forward directions flattened onto the ground; hx is measured
    // along a and hz along b.
    float cx, cz, ax, az, bx, bz, hx, hz;
};

Footprint FootprintOf(const BoxCollider& c) {
    const Transform& t = c.gameObject().transform();
    const Vec3 centre = t.TransformPoint(c.center);
    const Vec3 scale = t.lossyScale();
    // Drops the height and scales to length 1: {3, 5, 4} has ground length 5 and becomes {0.6, 0,
    // 0.8}. A direction pointing straight up has no ground length, so the x axis stands in and a
    // division by zero is avoided.
    auto flat = [](Vec3 v) {
        const float l = std::hypot(v.x, v.z);
        return l > 1e-6f ? Vec3{v.x / l, 0, v.z / l} : Vec3{1, 0, 0};
    };
    const Vec3 a = flat(t.right()), b = flat(t.forward());
    // The absolute value keeps the half extents positive under a mirrored scale: a size of 4
    // scaled by -1 gives 2.
    return {centre.x,
            centre.z,
            a.x,
            a.z,
            b.x,
            b.z,
            std::abs(c.size.x * scale.x) / 2,
            std::abs(c.size.z * scale.z) / 2};
}

// Separating-axis test of two footprints.
bool Overlap(const Footprint& p, const Footprint& q) {
    // Two rectangles are apart exactly when a gap shows along one of their four side directions,
    // so one such axis is enough to answer false.
    const float dx = q.cx - p.cx, dz = q.cz - p.cz;
    const float axes[4][2] = {{p.ax, p.az}, {p.bx, p.bz}, {q.ax, q.az}, {q.bx, q.bz}};
    for (const auto& n : axes) {
        // How far a footprint extends from its centre along the axis n, whatever its rotation.
        auto reach = [&](const Footprint& f) {
            return f.hx * std::abs(f.ax * n[0] + f.az * n[1]) +
                   f.hz * std::abs(f.bx * n[0] + f.bz * n[1]);
        };
        // For two aligned boxes with half extents of 1, centres 3 apart give 3 > 2 and no overlap.
        // At exactly 2 the edges meet, which counts as contact because the comparison is strict.
        if (std::abs(dx * n[0] + dz * n[1]) > reach(p) + reach(q)) return false;
    }
    return true;
}

// Watches the player's vehicle each frame for contact with anything solid standing on the
// ground (kerbs, parked cars, trees, buildings, traffic); a wheel stop that turned solid is
// meant to be met.
class ContactWatch final : public EngineSystem {
  public:
    // Keeps a reference to the caller's set, which must outlive the engine that owns this system.
    ContactWatch(Engine& e, std::set<std::string>& touched) : engine_(e), touched_(touched) {}

    void SceneLoaded() override {
        // Rebuilt for every loaded scene, so a change of scene does not leave the old scene's
        // colliders in the list.
        solids_.clear();
        for (GameObject* root : engine_.roots()) Collect(*root);
    }
    void SceneUnloading() override { solids_.clear(); }
    void EndFrame() override {
        // Looked up again each frame, because there may be no player vehicle yet or a scene change
        // may have replaced it.
        VehicleController* car = VehicleController::player(engine_);
        auto* body = car ? car->gameObject().GetComponent<BoxCollider>() : nullptr;
        if (!body || !car->gameObject().activeInHierarchy()) return;
        const Footprint me = FootprintOf(*body);
        for (const Ref<BoxCollider>& ref : solids_) {
            BoxCollider* c = ref.get();
            // The list is from load time, so each entry is checked as it is now: it may have been
            // destroyed, switched off or turned into a trigger since.
            if (!c || !c->isActiveAndEnabled() || c->isTrigger()) continue;
            const Footprint it = FootprintOf(*c);
            // A cheap cut before the axis test: solids whose centre is more than 15 away in x or z
            // are skipped.
            if (std::abs(it.cx - me.cx) > 15 || std::abs(it.cz - me.cz) > 15) continue;
            // A set, so a contact lasting many frames is recorded once by its path.
            if (Overlap(me, it)) touched_.insert(c->gameObject().Path());
        }
    }

  private:
    // Walks the object tree depth first. Returning at a vehicle leaves out its whole subtree, so
    // the player's car is not compared with its own parts.
    void Collect(GameObject& o) {
        if (o.GetComponent<VehicleController>()) return;
        auto* c = o.GetComponent<BoxCollider>();
        // The Arrowcollid tag exempts the wheel stops. Inactive objects are still collected, since
        // they may be switched on during play.
        if (c && !c->isTrigger() && !o.CompareTag("Arrowcollid")) {
            // World height of the box's top face. Ground with its top at 0 is dropped, while a
            // kerb 0.2 high standing on it reaches 0.2 and is kept.
            const float top = o.transform().TransformPoint(c->center + Vec3{0, c->size.y / 2, 0}).y;
            if (top > 0.1f) solids_.push_back(c);  // not the ground itself
        }
        for (GameObject* child : o.children()) Collect(*child);
    }
    Engine& engine_;
    std::set<std::string>& touched_;
    std::vector<Ref<BoxCollider>> solids_;
};

struct Outcome {
    int rc = -1;
    bool completed = false, failed = false;
    std::vector<std::string> fines, rewards;
    std::map<std::string, std::int64_t> ints;  // last integer written per key
    std::int64_t totalAtPanel = 0;             // "TotalScore" when the completion panel opened
    int score = 0, brakeScore = 0;
    int doubleLines = 0;  // double-line crossings
    std::set<std::string> touched;
    int panels = 0, endSounds = 0;  // completion panel openings, end sounds started
};

Outcome Drive(GameMode mode, int level, int vehicle, const char* style) {
    test::FreshLaunch fresh;
    LogCapture quiet;
    RunOptions o;
    o.mode = mode;
    o.level = level;
    o.vehicle = vehicle;
    o.autopilot = style;
    o.inMemory = true;
    Outcome out;
    Subscription sub;
    std::FILE* sink = std::tmpfile();  // the run's summary and messages, unread
    EXPECT_NE(sink, nullptr);
    if (!sink) sink = stderr;
    RunOutput io{
        sink, sink, [&](Engine& e) {
            e.AddSystem<ContactWatch>(e, out.touched);
            sub = e.events().Subscribe([&](const Event& ev) {
                if (ev.type == EventType::Pref) {
                    if (auto* v = ev.Find("value"); v && std::holds_alternative<std::int64_t>(*v))
                        out.ints[ev.Str("key")] = std::get<std::int64_t>(*v);
                } else if (ev.type == EventType::Text && ev.Str("object").ends_with("FineText") &&
                           !ev.Str("text").empty()) {
                    out.fines.push_back(ev.Str("text"));
                } else if (ev.type == EventType::Text &&
                           ev.Str("object").ends_with("RewardPnl/RewardText")) {
                    out.rewards.push_back(ev.Str("text"));
                } else if (ev.type == EventType::Active &&
                           ev.Str("object").ends_with("/completepanel") &&
                           std::get<bool>(*ev.Find("active"))) {
                    ++out.panels;
                } else if (ev.type == EventType::Audio && ev.Str("action") == "play" &&
                           ev.Str("object").ends_with("/EndSound")) {
                    ++out.endSounds;
                } else if (ev.type == EventType::Level) {
                    out.completed = ev.Str("outcome") == "completed";
                    out.failed = ev.Str("outcome") == "failed";
                    out.totalAtPanel = out.ints["TotalScore"];
                }
            });
        }};
    out.rc = RunGame(o, io);
    if (sink != stderr) std::fclose(sink);
    out.score = Gamemanager::Score;
    out.brakeScore = Gamemanager::BrakeScore;
    out.doubleLines = doubleline::failcount;
    return out;
}

struct LevelCase {
    GameMode mode;
    int level;
    int vehicle;
};

// GoogleTest finds this by argument lookup and uses it to name the case in failure messages.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << (c.mode == GameMode::Drive ? "driving-test level " : "parking level ") << c.level
        << " in vehicle " << c.vehicle;
}

// Test names may hold only letters, digits and underscores and must be unique, hence forms such as
// drive_3_vehicle1.
std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
    return std::string(info.param.mode == GameMode::Drive ? "drive_" : "park_") +
           std::to_string(info.param.level) + "_vehicle" + std::to_string(info.param.vehicle);
}

/// Every level of the driving test (and of the parking mode), in each of the garage's vehicles.
std::vector<LevelCase> AllLevels(bool withParking, int vehicles) {
    // Levels are numbered 0 to 9 in both modes. With parking and 4 vehicles this makes 4 x 20 = 80
    // cases; without parking and with one vehicle, 10.
    std::vector<LevelCase> v;
    for (int car = 0; car < vehicles; ++car) {
        for (int l = 0; l < 10; ++l) v.push_back({GameMode::Drive, l, car});
        if (withParking)
            for (int l = 0; l < 10; ++l) v.push_back({GameMode::Park, l, car});
    }
    return v;
}

class CarefulDriver : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CarefulDriver, CompletesInTimeWithoutAFineAndBanksTheLevel) {
    const LevelCase c = GetParam();
    const Outcome r = Drive(c.mode, c.level, c.vehicle, "careful");
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.failed) << "the countdown ran out or a rule failed the level";
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list; the same holds for *begin() on the next line.
    EXPECT_TRUE(r.fines.empty()) << r.fines.front();
    EXPECT_TRUE(r.touched.empty()) << "touched " << *r.touched.begin();
    EXPECT_EQ(r.doubleLines, 0) << "crossed a double line";
    // Driving-test level 3 unlocks through "levelad_3", parking level 3 through "level3".
    const std::string key =
        (c.mode == GameMode::Drive ? "levelad_" : "level") + std::to_string(c.level);
    // Fatal, because at() on the next line would throw for a missing key.
    ASSERT_TRUE(r.ints.contains(key)) << key << " not written";
    EXPECT_EQ(r.ints.at(key), 1);
    // The completion counters credit the level's score, its fines and the level bonus.
    EXPECT_EQ(r.ints.at("TotalScore"), r.totalAtPanel + r.score + r.brakeScore + 100);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, CarefulDriver, ::testing::ValuesIn(AllLevels(true, 4)),
                         CaseName);

class RecklessDriver : public ::testing::TestWithParam<LevelCase> {};

// Shows that the rules do catch bad driving, without which the careful driver's clean result would
// prove little. Whether the level is completed does not matter here.
TEST_P(RecklessDriver, IsFined) {
    const LevelCase c = GetParam();
    const Outcome r = Drive(c.mode, c.level, c.vehicle, "reckless");
    EXPECT_FALSE(r.fines.empty());
    EXPECT_LT(r.brakeScore, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryDrivingTest, RecklessDriver, ::testing::ValuesIn(AllLevels(false, 1)),
                         CaseName);

// ---- the levels' make-up -------------------------------------------------------------------

// What each level of a shipped scene holds: the tags, names and component types under its root.
std::vector<std::set<std::string>> LevelContents(const std::string& file,
                                                 std::set<std::string>* outside = nullptr) {
    // Each child of the root named "Levels" gets a set of its own, in file order. The other roots
    // go together into outside when the caller asks for them. An unreadable file gives an empty
    // list, which the callers' size check then reports.
    const auto dir = DefaultContentDir() / "scenes";
    auto data = ReadSceneFile(dir / file, PrefabsNextTo(dir / file));
    EXPECT_TRUE(data && data->faults.empty()) << file;
    std::vector<std::set<std::string>> levels;
    if (!data) return levels;
    // The prefixes keep the three kinds apart in one set, so a tag "stop" is not mistaken for an
    // object named "stop".
    auto note = [](std::set<std::string>& into, const ObjectData& o) {
        into.insert("tag:" + o.tag);
        into.insert("name:" + o.name);
        for (const ComponentData& c : o.components) into.insert("component:" + c.type);
    };
    // A std::function because the lambda has to call itself for the children.
    std::function<void(const ObjectData&, std::set<std::string>&)> walk =
        [&](const ObjectData& o, std::set<std::string>& into) {
            note(into, o);
            for (const auto& c : o.children) walk(*c, into);
        };
    for (const auto& root : data->roots) {
        if (root->name == "Levels") {
            // The reference from emplace_back is used up within this statement, before the next
            // one can move the sets.
            for (const auto& level : root->children) walk(*level, levels.emplace_back());
        } else if (outside) {
            walk(*root, *outside);
        }
    }
    return levels;
}

TEST(ShippedLevels, TheDrivingTestsTogetherUseEveryRuleZoneEachInItsOwnMix) {
    // Traffic stands outside the levels in the scene, so its components are collected separately.
    std::set<std::string> traffic;
    const auto levels = LevelContents("gameplay.json", &traffic);
    ASSERT_EQ(levels.size(), 10u);
    std::set<std::string> all;
    for (const auto& l : levels) all.insert(l.begin(), l.end());
    // The key list comes from the game, so a rule zone added there must also be placed in at least
    // one level. A key matches by object name or by tag, as its row says.
    for (const Gameplay::RowKey& k : Gameplay::EnterKeys())
        EXPECT_TRUE(all.contains((k.byName ? "name:" : "tag:") + std::string(k.key))) << k.key;
    for (const char* aux : {"tag:doubleline", "name:characterstop", "component:checkpointsss",
                            "component:checkpointRectangle", "tag:stop"})
        EXPECT_TRUE(all.contains(aux)) << aux;
    EXPECT_TRUE(traffic.contains("component:TrafficCar"));
    EXPECT_TRUE(traffic.contains("component:trafficScript")) << "a car that raises the barriers";
    // The rules each level tests, by the zones it holds: no two levels are the same test.
    std::set<std::set<std::string>> mixes;
    for (const auto& l : levels) {
        std::set<std::string> rules;
        for (const Gameplay::RowKey& k : Gameplay::EnterKeys())
            if (l.contains((k.byName ? "name:" : "tag:") + std::string(k.key)))
                rules.insert(std::string(k.key));
        mixes.insert(rules);
    }
    // A set of sets drops equal entries, so two levels with the same rules would leave 9.
    EXPECT_EQ(mixes.size(), 10u);
}

// The driving-test level manager's designer-set texts, as the shipped scene file sets them.
std::vector<std::string> ShippedTexts(const char* field) {
    const auto file = DefaultContentDir() / "scenes" / "gameplay.json";
    const auto doc = nlohmann::json::parse(ReadTextFile(file).value_or("{}"), nullptr, false);
    for (const auto& root : doc.value("objects", nlohmann::json::array()))
        for (const auto& c : root.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "Gamemanager")
                return c["fields"].value(field, std::vector<std::string>{});
    return {};
}

TEST(ShippedLevels, DrivingTestLevel8EndsOverAFinishLineThatJudgesTheSpeed) {
    const std::vector<std::string> reward = ShippedTexts("Reward");
    ASSERT_GT(reward.size(), 2u);
    const Outcome r = Drive(GameMode::Drive, 8, 0, "careful");
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(std::count(r.rewards.begin(), r.rewards.end(), reward[2]), 1)
        << "the finishing speed below 80 km/h is rewarded once";
    // The finish line, then the bay just past it: the level ends once, not once for each.
    EXPECT_EQ(r.panels, 1);
    EXPECT_EQ(r.endSounds, 1);
}

// Through the runner: a vehicle put onto a double line of driving-test level 8 (number 7)
// darkens the screen edge at once and lifts it half a second later.
TEST(ShippedLevels, ADoubleLineCrossingShowsTheVignette) {
    test::FreshLaunch fresh;
    const auto script = std::filesystem::temp_directory_path() / "ds-double-line-script.txt";
    std::ofstream(script) << "at 16 press EngineBtn\nat 17 press SeatbeltBtn\n"
                             "at 20 teleport-to-tag doubleline 0\n";
    LogCapture quiet;
    RunOptions o;
    o.mode = GameMode::Drive;
    o.level = 7;
    o.seconds = 22;
    o.inMemory = true;
    o.scriptPath = script.string();
    std::vector<std::pair<double, bool>> vignette;
    Subscription sub;
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    RunOutput io{sink, sink, [&](Engine& e) {
                     sub = e.events().Subscribe([&, &e = e](const Event& ev) {
                         if (ev.type == EventType::Vignette)
                             vignette.emplace_back(e.time(), std::get<bool>(*ev.Find("on")));
                     });
                 }};
    EXPECT_EQ(RunGame(o, io), 0);
    std::fclose(sink);
    std::filesystem::remove(script);
    ASSERT_EQ(vignette.size(), 2u);
    EXPECT_TRUE(vignette[0].second);
    EXPECT_NEAR(vignette[0].first, 20, 1e-6);
    EXPECT_FALSE(vignette[1].second);
    EXPECT_NEAR(vignette[1].first - vignette[0].first, 0.5, 1.5 / 60);
}

TEST(ShippedLevels, EveryParkingLevelHasItsSpotAndACarAnimZone) {
    const auto levels = LevelContents("parkinggameplay.json");
    ASSERT_EQ(levels.size(), 10u);
    for (std::size_t l = 0; l < levels.size(); ++l) {
        EXPECT_TRUE(levels[l].contains("tag:Complete")) << "parking level " << l;
        EXPECT_TRUE(levels[l].contains("tag:caranim")) << "parking level " << l;
    }
}

}  // namespace
}  // namespace ds::app
