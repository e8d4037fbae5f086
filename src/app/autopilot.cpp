#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "core/object.h"
#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/route.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"
#include "rules/gameplay.h"

namespace ds::app {
namespace {

constexpr float kKmh = 3.6f;
constexpr float kComfortDecel = 2.5f;  // m/s^2 planned when slowing for a stop
constexpr float kAtRest = 0.5f;        // km/h
constexpr double kPressEvery = 1.0;    // s between presses of one button while it stays up

float Flat(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}
Vec3 FlatDir(const Vec3& v) {
    const float l = Flat(v);
    return l > 1e-6f ? Vec3{v.x / l, 0, v.z / l} : Vec3{0, 0, 1};
}

// The route as a polyline with arc length, starting where the vehicle stood.
struct Path {
    std::vector<Vec3> pts;
    std::vector<float> s;                // arc length at each point
    std::vector<const RouteStep*> step;  // the step each point ends (null for the start)

    void Build(const Vec3& start, const std::vector<RouteStep>& steps) {
        pts = {start};
        s = {0};
        step = {nullptr};
        for (const RouteStep& st : steps) {
            s.push_back(s.back() + Flat(st.point - pts.back()));
            pts.push_back(st.point);
            step.push_back(&st);
        }
    }
    float length() const { return s.empty() ? 0 : s.back(); }
    Vec3 At(float d) const {
        if (pts.size() < 2 || d <= 0) return pts.empty() ? Vec3{} : pts.front();
        for (std::size_t i = 1; i < pts.size(); ++i)
            if (d <= s[i] || i + 1 == pts.size()) {
                const float len = s[i] - s[i - 1];
                const float t = len > 1e-6f ? std::clamp((d - s[i - 1]) / len, 0.0f, 1.0f) : 1;
                return pts[i - 1] + (pts[i] - pts[i - 1]) * t;
            }
        return pts.back();
    }
    // Arc length of the point of segment `seg` (from point seg-1 to seg) nearest to p.
    float Project(const Vec3& p, std::size_t seg) const {
        const Vec3 a = pts[seg - 1], b = pts[seg];
        const Vec3 ab{b.x - a.x, 0, b.z - a.z};
        const float len2 = ab.x * ab.x + ab.z * ab.z;
        const float t =
            len2 > 1e-6f ? std::clamp(((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2, 0.0f, 1.0f)
                         : 1.0f;
        return s[seg - 1] + t * (s[seg] - s[seg - 1]);
    }
};

bool Inside(const GameObject& zone, const BoxCollider& c, const Vec3& p, float margin) {
    const Vec3 local = zone.transform().InverseTransformPoint(p) - c.center;
    const Vec3 half = c.size * 0.5f;
    return std::abs(local.x) <= half.x + margin && std::abs(local.y) <= half.y + 2.0f &&
           std::abs(local.z) <= half.z + margin;
}

constexpr float kSampleStep = 0.5f;     // m between the route's points tried against a zone
constexpr double kLongestRoute = 1e15;  // m of route a double still counts in kSampleSteps

// Where the route runs through a zone: the arc lengths of the first and last of its points
// every kSampleStep from the start that lie inside, or {-1, -1}. The points are counted with
// an integer (a float stepped by 0.5 stops moving past 8.4e6 m), and only the stretch of each
// segment that meets the zone's box is tried, so a long route costs no more than a short one.
std::pair<float, float> SpanThrough(const Path& path, const GameObject& zone,
                                    const BoxCollider& c) {
    float sIn = -1, sOut = -1;
    const Transform& t = zone.transform();
    const Vec3 half = c.size * 0.5f + Vec3{0, 2.0f, 0};  // Inside()'s box at margin 0
    for (std::size_t i = 1; i < path.pts.size(); ++i) {
        const double s0 = path.s[i - 1], s1 = path.s[i];
        if (!(s1 <= kLongestRoute)) break;  // also NaN: nothing further along can be counted
        // The segment in the zone's box frame (an affine map keeps the segment's parameter),
        // clipped to the box with some slack for rounding: every point Inside() takes is tried.
        const Vec3 a = t.InverseTransformPoint(path.pts[i - 1]) - c.center;
        const Vec3 b = t.InverseTransformPoint(path.pts[i]) - c.center;
        const float as[3] = {a.x, a.y, a.z}, bs[3] = {b.x, b.y, b.z},
                    hs[3] = {half.x, half.y, half.z};
        if (!std::all_of(as, as + 3, [](float v) { return std::isfinite(v); }) ||
            !std::all_of(bs, bs + 3, [](float v) { return std::isfinite(v); }))
            continue;  // out where floats run out: no box holds it
        double lo = 0, hi = 1;
        for (int k = 0; k < 3 && lo <= hi; ++k) {
            const double h = std::fabs(hs[k]) + 1e-3 +
                             1e-5 * (std::fabs(as[k]) + std::fabs(bs[k]) + std::fabs(hs[k]));
            const double run = static_cast<double>(bs[k]) - as[k];
            if (std::fabs(run) < 1e-12) {
                if (std::fabs(as[k]) > h) hi = -1;
                continue;
            }
            const double t0 = (-h - as[k]) / run, t1 = (h - as[k]) / run;
            lo = std::max(lo, std::min(t0, t1));
            hi = std::min(hi, std::max(t0, t1));
        }
        if (lo > hi) continue;
        // This segment's points are those with s0 < d <= s1 (the first segment's from d = 0),
        // as Path::At assigns them; one more on each side of the clipped stretch.
        const double len = s1 - s0;
        const auto first =
            i == 1 ? std::int64_t{0} : static_cast<std::int64_t>(std::floor(s0 / kSampleStep)) + 1;
        const auto last = static_cast<std::int64_t>(std::floor(s1 / kSampleStep));
        const auto from = std::max(
            first, static_cast<std::int64_t>(std::floor((s0 + lo * len) / kSampleStep)) - 1);
        const auto to =
            std::min(last, static_cast<std::int64_t>(std::ceil((s0 + hi * len) / kSampleStep)) + 1);
        for (std::int64_t n = from; n <= to; ++n) {
            const float d = static_cast<float>(n) * kSampleStep;
            if (!Inside(zone, c, path.At(d), 0)) continue;
            if (sIn < 0) sIn = d;
            sOut = d;
        }
    }
    return {sIn, sOut};
}

// What a careful driver does at a zone of this tag.
enum class ZoneRule { None, Dwell, RedLight, IndicateLeft, IndicateRight, Finish };
struct RuleOf {
    const char* tag;
    ZoneRule rule;
    float wait;
};
// A dwell lasts a second past the rule's check, so the verdict is in before the car moves.
constexpr float kPastTheCheck = 1.0f;
constexpr float DwellFor(double check) {
    return static_cast<float>(check) + kPastTheCheck;
}
constexpr RuleOf kRules[] = {
    {"stoplz", ZoneRule::Dwell, DwellFor(Gameplay::kStopCheckSeconds)},
    {"roadwalk", ZoneRule::Dwell,
     DwellFor(Gameplay::kCrossingFirstCheckSeconds + Gameplay::kCrossingSecondCheckSeconds)},
    {"YieldInd", ZoneRule::Dwell, DwellFor(Gameplay::kYieldCheckSeconds)},
    {"FineSignal", ZoneRule::RedLight, 0},
    {"IndicatorSign", ZoneRule::IndicateLeft, 0},
    {"IndicatorRight", ZoneRule::IndicateRight, 0},
    {"finish", ZoneRule::Finish, 0},
    {"Complete", ZoneRule::Dwell, 1e9f},
};

struct ZoneOnRoute {
    Ref<GameObject> obj;
    ZoneRule rule;
    float wait;
    float sIn, sOut;  // where the route enters and leaves it
    bool done = false;
    double restSince = -1;
};

// Where the route meets a zone, worked out once per zone object: the Ref tells a newcomer that
// took a destroyed zone's address from the zone it replaced.
struct ZoneSpan {
    Ref<GameObject> zone;
    std::pair<float, float> span;  // sIn, sOut
};

// Objects active in the hierarchy, in tree order.
template <class F>
void ForEachActive(GameObject& o, F& f) {
    if (!o.activeInHierarchy()) return;
    f(o);
    for (GameObject* c : o.children()) ForEachActive(*c, f);
}

// What the car may do this frame: the speed it may hold and where it must be at rest.
struct Plan {
    float limit;
    float stopAt = std::numeric_limits<float>::infinity();
};

}  // namespace

struct Autopilot::State {
    // Objects looked up by name, kept while they live: a scene-wide search each frame would
    // cost more than the rest of the frame.
    std::unordered_map<std::string, Ref<GameObject>> named;
    std::vector<Ref<GameObject>> obstacles;  // pedestrians and traffic that may cross the route
    double obstaclesAt = -1;
    std::unordered_map<const GameObject*, ZoneSpan> spans;
    Ref<LevelRoute> route;
    Ref<VehicleController> vehicle;
    Path path;
    std::size_t seg = 1;  // segment being driven: from point seg-1 to point seg
    float sNow = 0;
    std::vector<ZoneOnRoute> zones;
    double zonesAt = -1;
    double routeAt = -1;
    double waitSince = -1;                            // at rest at a step with a wait
    std::unordered_map<std::string, double> pressed;  // button name -> last press time
    bool loggedNoRoute = false;
    bool arrived = false;

    GameObject* Named(Engine& e, const std::string& name, double now) {
        Ref<GameObject>& r = named[name];
        if (!r.get() && now - lookedUp[name] >= 0.5) {  // missing ones are searched for again
            lookedUp[name] = now;
            r = e.FindAny(name);
        }
        return r.get();
    }
    std::unordered_map<std::string, double> lookedUp;

    bool Press(Engine& e, const char* name, double now);
    bool FindRoute(Engine& e, double now);
    void Locate(const Vec3& pos);
    void RefreshZones(double now);
    bool LampOn(bool left) const;
    Plan PlanAhead(const VehicleController& car, float speed, bool careful, double now, Engine& e);
    void StopForObstacles(Engine& e, const VehicleController& car, const Vec3& pos, double now,
                          Plan& plan);
    bool WaitAtStep(const Plan& plan, float speed, double now, PlayerInput& in);
};

// A button the player would tap now: only when it is up, and not twice in a second.
bool Autopilot::State::Press(Engine& e, const char* name, double now) {
    GameObject* o = Named(e, name, now);
    if (o && !o->activeInHierarchy()) return false;
    auto* b = o ? o->GetComponent<Button>() : nullptr;
    if (!b || !b->isActiveAndEnabled() || !b->interactable()) return false;
    auto it = pressed.find(name);
    if (it != pressed.end() && now - it->second < kPressEvery) return false;
    // A hand goes only where a press gets through: nothing above the button takes it.
    if (!CheckPressOn(*o, b, b->interactable())) return false;
    pressed[name] = now;
    return PressButton(e, name);
}

// The level's route and vehicle, looked for twice a second until both are there; the path is
// built from where the vehicle stands. One that goes is looked for again, and driven afresh.
bool Autopilot::State::FindRoute(Engine& e, double now) {
    if (route.get() && vehicle.get()) return true;
    if (route.expired() || vehicle.expired()) {
        // Where the route meets its zones was worked out on the old path.
        route = nullptr;
        seg = 1;
        zones.clear();
        spans.clear();
        waitSince = -1;
    }
    if (now - routeAt < 0.5) return false;  // looked for lately
    routeAt = now;
    LevelRoute* found = nullptr;
    e.ForEachLiveComponent([&](Component& c) {
        if (!found && c.TypeName() == LevelRoute::kTypeName) found = static_cast<LevelRoute*>(&c);
    });
    vehicle = VehicleController::player(e);
    if (!found || !vehicle.get() || found->steps.empty()) {
        if (!loggedNoRoute)
            Log::Warn("autopilot: the level has no {} to drive",
                      vehicle.get() ? "route" : "vehicle");
        loggedNoRoute = true;
        return false;
    }
    route = found;
    path.Build(vehicle->transform().position(), found->steps);
    return true;
}

// Where on the route the car is: the segment it drives, advanced when its end is passed.
void Autopilot::State::Locate(const Vec3& pos) {
    const std::size_t last = path.pts.size() - 1;
    // A step with a wait is left by the wait below, not by passing it.
    while (seg < last && path.step[seg]->wait <= 0 && path.Project(pos, seg) >= path.s[seg] - 0.5f)
        ++seg;
    sNow = path.Project(pos, seg);
}

// The rule zones the route crosses, in the level being played, found again twice a second
// (zones come and go); where the route meets a zone is worked out once, zones stay put.
void Autopilot::State::RefreshZones(double now) {
    if (now - zonesAt < 0.5) return;
    zonesAt = now;
    std::vector<ZoneOnRoute> found;
    auto visit = [&](GameObject& o) {
        auto* col = o.GetComponent<BoxCollider>();
        if (!col || !col->isTrigger() || !col->isActiveAndEnabled()) return;
        for (const RuleOf& r : kRules) {
            if (!o.CompareTag(r.tag)) continue;
            auto span = spans.find(&o);
            if (span == spans.end() || span->second.zone.get() != &o)
                span = spans.insert_or_assign(&o, ZoneSpan{&o, SpanThrough(path, o, *col)}).first;
            const auto [sIn, sOut] = span->second.span;
            if (sIn < 0) continue;
            ZoneOnRoute z{&o, r.rule, r.wait, sIn, sOut};
            for (const ZoneOnRoute& old : zones)
                if (old.obj.get() == &o) z.done = old.done, z.restSince = old.restSince;
            found.push_back(z);
        }
    };
    ForEachActive(route->gameObject(), visit);
    zones = std::move(found);
}

// The vehicle's indicator lamp, as the rules read it (unknown counts as dark).
bool Autopilot::State::LampOn(bool left) const {
    Gamemanager* gm = Gamemanager::instance.get();
    if (!gm) return false;
    const auto& lamps = left ? gm->IndicatorLightsLeft : gm->IndicatorLightsRight;
    const std::size_t v = static_cast<std::size_t>(GarageStatics::CarIndex);
    GameObject* lamp = v < lamps.size() ? lamps[v].get() : nullptr;
    return lamp && lamp->activeInHierarchy();
}

// The nearest place ahead where the car must be at rest, and the speed it may hold.
Plan Autopilot::State::PlanAhead(const VehicleController& car, float speed, bool careful,
                                 double now, Engine& e) {
    const std::size_t last = path.pts.size() - 1;
    const RouteStep& step = *path.step[seg];
    Plan plan{step.speed};
    const bool gearChange = seg < last && path.step[seg + 1]->reverse != step.reverse;
    if (seg == last || step.wait > 0 || gearChange) plan.stopAt = path.s[seg];
    const float halfCar = car.def.chassisSize.z * 0.5f;
    for (ZoneOnRoute& z : zones) {
        if (z.done || !careful) continue;
        if (z.rule == ZoneRule::Dwell) {
            const float mid = (z.sIn + z.sOut) * 0.5f;
            if (sNow > z.sOut + halfCar) {
                z.done = true;
                continue;
            }
            const bool atRest = std::abs(speed) < kAtRest && sNow >= z.sIn - halfCar;
            if (atRest && z.restSince < 0) z.restSince = now;
            if (z.restSince >= 0 && now - z.restSince >= z.wait) {
                z.done = true;
                continue;
            }
            plan.stopAt = std::min(plan.stopAt, std::max(mid, sNow));
        } else if (z.rule == ZoneRule::RedLight) {
            if (sNow > z.sIn) continue;  // already in it: carry on through
            plan.stopAt = std::min(plan.stopAt, z.sIn - halfCar - 1.5f);
        } else if (z.rule == ZoneRule::IndicateLeft || z.rule == ZoneRule::IndicateRight) {
            if (sNow > z.sOut + halfCar) {
                z.done = true;
                continue;
            }
            // A press lights the lamp for 5 s and an earlier press's switch-off still comes, so
            // the lamp is pressed again only once it is dark: lit from 15 m before the zone on.
            const bool left = z.rule == ZoneRule::IndicateLeft;
            if (z.sIn - sNow < 15 && !LampOn(left)) Press(e, left ? "LeftBnt" : "RightBtn", now);
        } else if (z.rule == ZoneRule::Finish) {
            if (z.sIn - sNow < 40) plan.limit = std::min(plan.limit, 40.0f);
        }
    }
    if (!careful) {
        for (const ZoneOnRoute& z : zones)
            if (z.rule == ZoneRule::Finish && z.sIn - sNow < 60) plan.limit = 95;
    }
    return plan;
}

// Pedestrians and traffic in the car's way: wait for them. Who they are is looked up once a
// second (in the level being played and the traffic container), where they are each frame.
void Autopilot::State::StopForObstacles(Engine& e, const VehicleController& car, const Vec3& pos,
                                        double now, Plan& plan) {
    if (now - obstaclesAt >= 1.0) {
        obstaclesAt = now;
        obstacles.clear();
        auto collect = [&](GameObject& o) {
            if (&o == &car.gameObject()) return;
            const bool walker = o.name() == "characterstop";
            const bool traffic = !walker && o.parent() &&
                                 o.parent()->name() == "TrafficCarsContainer" &&
                                 o.GetComponent<Rigidbody>();
            if (walker || traffic) obstacles.emplace_back(&o);
        };
        ForEachActive(route->gameObject(), collect);
        if (GameObject* traffic = Named(e, "TrafficCarsContainer", now))
            ForEachActive(*traffic, collect);
    }
    const float halfCar = car.def.chassisSize.z * 0.5f;
    const Vec3 fwd = FlatDir(path.At(sNow + 1) - path.At(sNow));
    for (const Ref<GameObject>& ob : obstacles) {
        GameObject* o = ob.get();
        if (!o || !o->activeInHierarchy()) continue;
        const Vec3 d = o->transform().position() - pos;
        const float ahead = d.x * fwd.x + d.z * fwd.z;
        const float side = std::abs(d.x * fwd.z - d.z * fwd.x);
        if (ahead > 0 && ahead < 14 && side < 3.0f)
            plan.stopAt = std::min(plan.stopAt, sNow + std::max(0.0f, ahead - halfCar - 4.0f));
    }
}

// Waiting at a step: at the route's end, or at a step with a wait until it is over; false
// when the car is not waiting.
bool Autopilot::State::WaitAtStep(const Plan& plan, float speed, double now, PlayerInput& in) {
    const std::size_t last = path.pts.size() - 1;
    const RouteStep& step = *path.step[seg];
    const float toStop = plan.stopAt - sNow;
    if (seg == last && toStop < 1.0f) {
        in.drive.brake = 1;
        arrived = std::abs(speed) < kAtRest;
        return true;
    }
    if (step.wait > 0 && toStop < 1.0f && plan.stopAt == path.s[seg]) {
        in.drive.brake = 1;
        if (std::abs(speed) < kAtRest && waitSince < 0) waitSince = now;
        if (waitSince >= 0 && now - waitSince >= step.wait) {
            waitSince = -1;
            ++seg;
        }
        return true;
    }
    return false;
}

namespace {

// Gear: changed at rest, through the level's own gear buttons; false when the car is in the
// step's gear.
bool ChangeGear(bool wantReverse, VehicleController& car, float speed, PlayerInput& in,
                const std::function<bool(const char*)>& press) {
    const bool inReverse = car.gear() == VehicleController::Gear::Reverse;
    if (wantReverse == inReverse) return false;
    if (std::abs(speed) < kAtRest) {
        if (!press(wantReverse ? "ReverseBtn" : "DriveBtn"))
            car.SetGear(wantReverse ? VehicleController::Gear::Reverse
                                    : VehicleController::Gear::Forward);
    }
    in.drive.brake = 1;
    return true;
}

// Speed: what the stop ahead allows, braking gently.
void HoldSpeed(float limit, float toStop, float v, PlayerInput& in) {
    const float allowed =
        toStop <= 0.3f ? 0 : std::sqrt(2 * kComfortDecel * std::max(0.0f, toStop - 0.3f)) * kKmh;
    const float target = std::min(limit, std::max(allowed, toStop > 0.8f ? 4.0f : 0.0f));
    if (target < 0.5f) {
        in.drive.brake = 1;
    } else if (v < target - 1) {
        in.drive.throttle = std::clamp((target - v) / 10.0f + 0.3f, 0.0f, 1.0f);
    } else if (v > target + 2) {
        in.drive.brake = std::clamp((v - target) / 15.0f, 0.1f, 1.0f);
    }
}

// Steering: pure pursuit of a point ahead on the route.
void Steer(const Path& path, float sNow, const VehicleController& car, const Vec3& pos, float v,
           PlayerInput& in) {
    const bool inReverse = car.gear() == VehicleController::Gear::Reverse;
    const float look = std::clamp(v / kKmh * 1.0f, 4.0f, 12.0f);
    const Vec3 aim = path.At(sNow + look);
    Vec3 heading = FlatDir(car.transform().forward());
    if (inReverse) heading = heading * -1.0f;
    const Vec3 to = aim - pos;
    const float ahead = to.x * heading.x + to.z * heading.z;
    const float right = to.x * heading.z - to.z * heading.x;
    const float alpha = std::atan2(right, std::max(ahead, 0.1f));
    const float wheelbase = std::max(1.5f, car.def.wheelbase);
    const float wheel = std::atan2(2 * wheelbase * std::sin(alpha), look);
    const float maxSteer = car.def.maxSteerAngle * 3.14159265f / 180;
    float steer = maxSteer > 0 ? wheel / maxSteer : 0;
    if (inReverse) steer = -steer;
    in.drive.steer = std::clamp(steer, -1.0f, 1.0f);
}

}  // namespace

Autopilot::Autopilot(Engine& engine, Style style)
    : engine_(engine), style_(style), s_(std::make_unique<State>()) {}
Autopilot::~Autopilot() = default;

void Autopilot::SceneUnloading() {
    *s_ = State{};
}

bool Autopilot::arrived() const {
    return s_->arrived;
}

void Autopilot::PlatformEvents() {
    State& s = *s_;
    Engine& e = engine_;
    const double now = e.time();
    PlayerInput& in = MobileControls::Of(e).input;
    in.analog = true;
    in.drive = {};
    auto press = [&](const char* name) { return s.Press(e, name, now); };

    press("EngineBtn");
    press("SeatbeltBtn");
    GameObject* controls = s.Named(e, "playerbtn", now);
    if (!controls || !controls->activeInHierarchy()) return;  // not the player's turn yet
    if (!s.FindRoute(e, now)) return;
    VehicleController& car = *s.vehicle.get();
    const Vec3 pos = car.transform().position();
    const float speed = car.forwardSpeed();  // km/h, negative rolling backwards
    const bool careful = style_ == Style::Careful;

    s.Locate(pos);
    s.RefreshZones(now);
    Plan plan = s.PlanAhead(car, speed, careful, now, e);
    if (careful) s.StopForObstacles(e, car, pos, now, plan);
    if (ChangeGear(s.path.step[s.seg]->reverse, car, speed, in, press)) return;

    if (s.WaitAtStep(plan, speed, now, in)) return;
    const float v = std::abs(speed);
    HoldSpeed(plan.limit, plan.stopAt - s.sNow, v, in);
    Steer(s.path, s.sNow, car, pos, v, in);
}

}  // namespace ds::app
