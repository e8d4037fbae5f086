/*
 * Drives four-wheeled cars on Bullet's raycast vehicle, with the controls, gear button and chase
 * camera around them. A controller settles its values when first enabled, hooks itself to its
 * Rigidbody's entry and marks that body dirty; the physics world then calls back through
 * BuildVehicle to make the rig. Each fixed step takes the player's input, if the car is the
 * player's, and writes steering, engine force and brakes to the rig for Bullet to act on. The list
 * of live vehicles, one per engine, is how the button and the camera find the player's car.
 */
#include "platform/physics/vehicle.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/physics/camera.h"
#include "platform/physics/physics_impl.h"

namespace ds {

// ---- VehicleDef ----------------------------------------------------------------------------

VehicleDef VehicleDef::Preset(int index) {
    // Each case overrides only what differs from the struct's defaults, so a changed default also
    // reaches the presets that do not set it. An unknown index gives the same values as 0.
    VehicleDef d;  // 0: hatchback
    switch (index) {
        case 1:  // saloon: heavier, stronger, longer
            d.mass = 1450;
            d.engineForce = 7800;
            d.brakeForce = 12300;
            d.handbrakeForce = 11000;
            d.wheelbase = 2.8f;
            d.chassisSize = {1.85f, 1.4f, 4.7f};
            d.maxSpeedKmh = 180;
            break;
        case 2:  // SUV: tall, all-wheel drive
            d.mass = 1900;
            d.engineForce = 10500;
            d.brakeForce = 16200;
            d.handbrakeForce = 14000;
            d.allWheelDrive = true;
            d.wheelbase = 2.85f;
            d.track = 1.7f;
            d.wheelRadius = 0.4f;
            d.connectionHeight = 0.6f;
            d.suspensionRestLength = 0.35f;
            d.chassisSize = {1.95f, 1.75f, 4.8f};
            d.maxSpeedKmh = 170;
            break;
        case 3:  // van: heaviest, slowest
            d.mass = 2600;
            d.engineForce = 12500;
            d.brakeForce = 22000;
            d.handbrakeForce = 18000;
            d.wheelbase = 3.2f;
            d.track = 1.75f;
            d.wheelRadius = 0.4f;
            d.connectionHeight = 0.6f;
            d.suspensionRestLength = 0.35f;
            d.maxSteerAngle = 38;
            d.chassisSize = {2.0f, 2.1f, 5.3f};
            d.maxSpeedKmh = 140;
            break;
        default:
            break;
    }
    return d;
}

// Returns the first problem found, or an empty string when the values can be used. Infinity would
// pass a plain comparison with 0, hence the isfinite tests.
std::string VehicleDef::Problem() const {
    auto positive = [](float v) { return std::isfinite(v) && v > 0; };
    auto nonNegative = [](float v) { return std::isfinite(v) && v >= 0; };
    if (!positive(mass)) return fmt::format("mass {} kg must be above 0", mass);
    if (!nonNegative(engineForce))
        return fmt::format("engineForce {} N must be 0 or more", engineForce);
    if (!nonNegative(brakeForce))
        return fmt::format("brakeForce {} N must be 0 or more", brakeForce);
    if (!nonNegative(handbrakeForce) || !nonNegative(rollingResistance))
        return "handbrakeForce and rollingResistance must be 0 or more";
    if (!positive(maxSpeedKmh) || !positive(maxReverseKmh)) return "top speeds must be above 0";
    // 0 is accepted and gives a car that cannot steer; 80 itself is refused.
    if (!(std::isfinite(maxSteerAngle) && maxSteerAngle >= 0 && maxSteerAngle < 80))
        return fmt::format("maxSteerAngle {} must be 0 to 80 degrees", maxSteerAngle);
    if (!positive(wheelbase) || !positive(track) || !positive(wheelRadius))
        return "wheelbase, track and wheelRadius must be above 0 m";
    if (!positive(suspensionRestLength) || !positive(suspensionStiffness) ||
        !nonNegative(suspensionDamping) || !nonNegative(suspensionRelaxation))
        return "suspension values must be above 0";
    if (!positive(frictionSlip)) return "frictionSlip must be above 0";
    if (!std::isfinite(connectionHeight) || !std::isfinite(rollInfluence) ||
        !std::isfinite(highSpeedSteerFactor))
        return "connectionHeight, rollInfluence and highSpeedSteerFactor must be numbers";
    // Written as a negated "above 0" so that a NaN edge, which fails every comparison, is refused
    // too.
    if (!(chassisSize.x > 0 && chassisSize.y > 0 && chassisSize.z > 0))
        return "chassisSize must be above 0 on every axis";
    return {};
}

// ---- MobileControls -----------------------------------------------------------------------

MobileControls& MobileControls::Of(Engine& engine) {
    return engine.Local<MobileControls>();
}

// A scheme out of range leaves the current one in place, and choosing the current scheme again
// emits no event.
void MobileControls::SetScheme(Engine& engine, int scheme) {
    if (scheme < kTouchButtons || scheme > kSteeringWheel) {
        Log::Warn(
            "MobileControls: control scheme {} does not exist (0 touch buttons, 1 tilt, 2 "
            "steering wheel)",
            scheme);
        return;
    }
    MobileControls& controls = Of(engine);
    if (scheme != controls.controlScheme)
        engine.events().Emit(EventType::Controls, "scheme", scheme);
    controls.controlScheme = scheme;
}

// Turns raw input into throttle and brake of 0 to 1 and steer of -1 to 1. Analog input is taken as
// it comes, whatever the scheme, with each axis clamped and a non-finite one set to 0; its
// handbrake flag passes through.
VehicleInput MobileControls::Map(const PlayerInput& in, int scheme) {
    VehicleInput out;
    if (in.analog) {
        out = in.drive;
        auto clean = [](float v, float lo) {
            return std::isfinite(v) ? std::clamp(v, lo, 1.0f) : 0;
        };
        out.throttle = clean(out.throttle, 0);
        out.brake = clean(out.brake, 0);
        out.steer = clean(out.steer, -1);
        return out;
    }
    out.throttle = in.gas ? 1.0f : 0.0f;
    out.brake = in.brake ? 1.0f : 0.0f;
    out.handbrake = in.handbrake;
    switch (scheme) {
        case kTilt:
            out.steer = in.tilt * tiltSensitivity;
            break;
        case kSteeringWheel:
            // Half of wheelLock gives half steer. A lock of 0 or less would divide by zero or flip
            // the direction, so it steers straight.
            out.steer = wheelLock > 0 ? in.wheelAngle / wheelLock : 0;
            break;
        default:
            // Left and right held together cancel out to 0.
            out.steer = (in.right ? 1.0f : 0.0f) - (in.left ? 1.0f : 0.0f);
            break;
    }
    // std::clamp lets NaN through, so this test has to come first. An infinite value also ends up
    // as 0, not as full lock.
    if (!std::isfinite(out.steer)) out.steer = 0;
    out.steer = std::clamp(out.steer, -1.0f, 1.0f);
    return out;
}

// ---- the Bullet side ------------------------------------------------------------------------

namespace {

// Wheels see only solid ground: triggers on the road and the car's own chassis are skipped
// (Bullet's default raycaster takes the nearest hit of any kind).
struct SolidGroundRaycaster : btVehicleRaycaster {
    btDynamicsWorld* world;
    const btCollisionObject* chassis;
    SolidGroundRaycaster(btDynamicsWorld* w, const btCollisionObject* c) : world(w), chassis(c) {}

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        const RayResult r = ExactRay(*world, from, to, [this](const btCollisionObject* o, int) {
            return o != chassis && o->hasContactResponse();
        });
        // A null result tells Bullet that this wheel touches nothing.
        if (!r.object) return nullptr;
        result.m_hitPointInWorld = from.lerp(to, r.fraction);
        result.m_hitNormalInWorld = r.normal.normalized();
        result.m_distFraction = r.fraction;
        return const_cast<btCollisionObject*>(r.object);
    }
};

// A type of its own, so that Engine::Local keeps a separate list for each engine. The list holds
// bare pointers: a controller must take itself out before it dies, which OnDisable and the
// destructor do.
struct LiveVehicleList {
    std::vector<VehicleController*> list;
};
std::vector<VehicleController*>& LiveVehicles(Engine& e) {
    return e.Local<LiveVehicleList>().list;
}

// Sets the gate on this object's vehicles and on those of its whole subtree.
void GateAll(GameObject& o, bool open) {
    for (VehicleController* v : o.GetComponents<VehicleController>()) v->SetEngineSoundGate(open);
    for (GameObject* c : o.children()) GateAll(*c, open);
}

}  // namespace

// The vehicle keeps plain pointers to the raycaster and the chassis body. Members die in reverse
// order, so the vehicle goes before its raycaster; the Bullet world must still exist when the rig
// is destroyed, because the destructor takes the action out of it.
struct VehicleController::Rig {
    std::unique_ptr<SolidGroundRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btDynamicsWorld* world = nullptr;
    VehicleDef def;  // as built
    ~Rig() {
        if (world && vehicle) world->removeAction(vehicle.get());
    }
};

// Lets the world's hooks reach the controller's rig_ and body_. Build and Drop come and go with
// the Bullet body, while Gone also ends the controller's tie to the entry.
struct PhysicsWorldVehicleAccess {
    // Needs b.vehicle and b.body to be set. Everything is read from the controller's def at this
    // moment and copied into the rig.
    static void Build(PhysicsWorld::Impl& im, BodyEntry& b) {
        VehicleController& vc = *b.vehicle;
        // The old rig goes first, so its action has left the world before the new one joins.
        vc.rig_.reset();
        auto rig = std::make_unique<VehicleController::Rig>();
        const VehicleDef& d = vc.def;
        rig->def = d;
        rig->world = &im.World();
        rig->raycaster = std::make_unique<SolidGroundRaycaster>(rig->world, b.body.get());
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = d.suspensionStiffness;
        // Bullet damps a spring at two rates: m_suspensionCompression while it shortens and
        // m_suspensionDamping while it extends. Our suspensionDamping feeds the first and
        // suspensionRelaxation the second.
        tuning.m_suspensionCompression = d.suspensionDamping;
        tuning.m_suspensionDamping = d.suspensionRelaxation;
        tuning.m_frictionSlip = d.frictionSlip;
        // Metres to centimetres, with half as much again: a rest length of 0.35 m allows 52.5 cm
        // of travel.
        tuning.m_maxSuspensionTravelCm = d.suspensionRestLength * 100 * 1.5f;
        // Each wheel may carry the whole car several times over (the default 6000 N caps
        // anything above about 2.4 t).
        tuning.m_maxSuspensionForce = d.mass * 9.81f * 4;
        rig->vehicle =
            std::make_unique<btRaycastVehicle>(tuning, b.body.get(), rig->raycaster.get());
        rig->vehicle->setCoordinateSystem(0, 1, 2);  // x right, y up, z forward
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        const float hx = d.track * 0.5f, hz = d.wheelbase * 0.5f;
        // The order front left, front right, rear left, rear right is relied on by ApplyInputs,
        // which steers wheels 0 and 1 and puts the handbrake on 2 and 3. A track of 1.7 and a
        // wheelbase of 2.85 place them at x = ±0.85, z = ±1.425.
        const btVector3 points[4] = {{-hx, d.connectionHeight, hz},
                                     {hx, d.connectionHeight, hz},
                                     {-hx, d.connectionHeight, -hz},
                                     {hx, d.connectionHeight, -hz}};
        for (int i = 0; i < 4; ++i) {
            btWheelInfo& w = rig->vehicle->addWheel(points[i], down, axle, d.suspensionRestLength,
                                                    d.wheelRadius, tuning, i < 2);
            w.m_rollInfluence = d.rollInfluence;
        }
        rig->world->addAction(rig->vehicle.get());
        // applyEngineForce only stores a number on the wheel and wakes nothing, so a parked car
        // that fell asleep would not answer the throttle.
        b.body->setActivationState(DISABLE_DEACTIVATION);
        vc.rig_ = std::move(rig);
    }
    // Leaves body_ set: the controller stays tied to its entry, and a later Build gives it a new
    // rig.
    static void Drop(BodyEntry& b) {
        if (b.vehicle) b.vehicle->rig_.reset();
    }
    // Clearing body_ makes the next FixedUpdate try Attach again, which picks up a new entry if
    // the Rigidbody has one.
    static void Gone(VehicleController& vc) {
        vc.rig_.reset();
        vc.body_ = nullptr;
    }
};

void PhysicsWorld::Impl::BuildVehicle(BodyEntry& b) {
    PhysicsWorldVehicleAccess::Build(*this, b);
}
void PhysicsWorld::Impl::DropVehicle(BodyEntry& b) {
    PhysicsWorldVehicleAccess::Drop(b);
}
void VehicleBodyGone(VehicleController& vc) {
    PhysicsWorldVehicleAccess::Gone(vc);
}

// ---- VehicleController ----------------------------------------------------------------------

VehicleController::VehicleController() = default;
// Marking the preset as chosen keeps OnEnable from replacing these values with those of
// vehicleIndex. They still have to pass Problem().
VehicleController::VehicleController(const VehicleDef& d) : def(d), presetChosen_(true) {}

// The engine's list is touched only while this controller is on it; after OnDisable, listed_ is
// false and the lookup is skipped.
VehicleController::~VehicleController() {
    if (listed_) std::erase(LiveVehicles(engine()), this);
    Detach();
}

// Searched from the back, so of several player cars the one enabled last wins. When that one is
// disabled, the one enabled before it takes over.
VehicleController* VehicleController::player(Engine& engine) {
    auto& v = LiveVehicles(engine);
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if ((*it)->playerControlled) return *it;
    return nullptr;
}

// Closing the gate stops a playing engine at once. Opening it emits nothing here: the next
// EngineSoundUpdate starts the sound.
void VehicleController::SetEngineSoundGate(bool open) {
    engineSoundGate_ = open;
    if (!open && enginePlaying_) {
        enginePlaying_ = false;
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "stop",
                               "clip", "engine");
    }
}

void VehicleController::SetEngineSoundGates(Engine& engine, bool open) {
    for (GameObject* r : engine.roots()) GateAll(*r, open);
}

void VehicleController::OnEnable() {
    // The values are settled on the first enabling only, so later changes to def survive a disable
    // and enable.
    if (!checked_) {
        checked_ = true;
        if (!presetChosen_) {
            if (vehicleIndex < 0 || vehicleIndex > 3) {
                Log::Warn(
                    "VehicleController on '{}': vehicle {} does not exist (0 to 3); using "
                    "vehicle 0",
                    gameObject().Path(), vehicleIndex);
                vehicleIndex = 0;
            }
            def = VehicleDef::Preset(vehicleIndex);
        }
        const std::string why = def.Problem();
        if (!why.empty()) {
            // The range check above is skipped for a def passed to the constructor, so
            // vehicleIndex may still be out of range here; 7 would fall back to 0.
            const int fallback = vehicleIndex >= 0 && vehicleIndex <= 3 ? vehicleIndex : 0;
            Log::Warn("VehicleController on '{}': {}; using vehicle {}'s values",
                      gameObject().Path(), why, fallback);
            def = VehicleDef::Preset(fallback);
        }
    }
    auto& live = LiveVehicles(engine());
    // Erasing first keeps the list free of duplicates and moves this car to the end, where
    // player() looks first.
    std::erase(live, this);
    live.push_back(this);
    listed_ = true;
    Attach();
}

void VehicleController::OnDisable() {
    std::erase(LiveVehicles(engine()), this);
    listed_ = false;
    Detach();
    if (enginePlaying_) {
        enginePlaying_ = false;
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "stop",
                               "clip", "engine");
    }
}

// Ties the controller to its Rigidbody's entry and asks for a rebuild; true means body_ is set,
// not that the rig exists yet. It may be called again at any time, as a held body returns at once.
bool VehicleController::Attach() {
    if (body_) return true;
    rb_ = gameObject().GetComponent<Rigidbody>();
    if (!rb_) {
        Log::Error("VehicleController on '{}' needs a Rigidbody on the same object",
                   gameObject().Path());
        return false;
    }
    if (!rb_->entry_) return false;  // not live yet: tried again each fixed step
    body_ = rb_->entry_;
    // The definition's mass replaces whatever was set on the Rigidbody.
    rb_->mass = def.mass;
    if (!gameObject().GetComponent<BoxCollider>()) {
        // A chassis for a car placed without one, sitting on its wheels.
        auto& col = gameObject().AddComponent<BoxCollider>();
        col.size = def.chassisSize;
        // The underside of the box lands 0.2 m below the wheel connection points, whatever its
        // height. With a connection height of 0.6 and a box 1.75 m tall, the centre is at 0.6 +
        // 0.875 - 0.2 = 1.275 and the underside at 0.4.
        col.center = {0, def.connectionHeight + def.chassisSize.y * 0.5f - 0.2f, 0};
    }
    body_->vehicle = this;
    // dirty marks this body and anyDirty the world as a whole; both are set together wherever a
    // rebuild is wanted.
    body_->dirty = true;
    if (PhysicsWorld* w = PhysicsWorld::Of(engine())) w->impl().anyDirty = true;
    return true;
}

// Call after changing def on a live car, since the rig drives from its own copy. Without a body
// there is nothing to do, as Attach copies the mass later. Problem() is not run here, so the new
// values must already satisfy it.
void VehicleController::Rebuild() {
    if (!body_) return;
    rb_->mass = def.mass;
    body_->dirty = true;
    if (PhysicsWorld* w = PhysicsWorld::Of(engine())) w->impl().anyDirty = true;
}

// Clears the link from both sides, so the entry keeps no pointer to a controller that is going
// away. A second call does nothing, which lets the destructor follow OnDisable.
void VehicleController::Detach() {
    rig_.reset();
    if (body_) {
        body_->vehicle = nullptr;
        body_ = nullptr;
    }
}

// Speed in km/h in any direction, sideways slides included. With no wheel down the full velocity
// counts, so a falling car reads its fall.
float VehicleController::speed() const {
    if (!rb_) return 0;
    Vec3 v = rb_->velocity();
    if (wheelsOnGround() > 0) {
        // Bullet's suspension impulse lands after integration, so a car at rest reads about
        // g*dt along its up axis; that bounce is not travel.
        const Vec3 up = transform().up();
        // At 50 steps a second g*dt is about 0.2 m/s, which would show as 0.7 km/h on a parked
        // car.
        v -= up * Dot(v, up);
    }
    return v.Length() * 3.6f;
}

// Signed km/h along the car's nose: negative when rolling backwards, near 0 in a pure sideways
// slide.
float VehicleController::forwardSpeed() const {
    return rb_ ? Dot(rb_->velocity(), transform().forward()) * 3.6f : 0;
}

int VehicleController::wheelsOnGround() const {
    if (!rig_) return 0;
    int n = 0;
    for (int i = 0; i < rig_->vehicle->getNumWheels(); ++i)
        if (rig_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) ++n;
    return n;
}

// There is no speed check: reverse may be selected while rolling forward, and the engine then
// pushes against the motion. Selecting the current gear emits nothing.
void VehicleController::SetGear(Gear g) {
    if (g == gear_) return;
    gear_ = g;
    engine().events().Emit(EventType::Vehicle, "object", gameObject().Path(), "gear",
                           g == Gear::Forward ? "forward" : "reverse");
}

void VehicleController::FixedUpdate() {
    if (!body_ && !Attach()) return;
    // A player's car has its four inputs overwritten here on every fixed step. For other cars they
    // keep whatever was last set on them.
    if (playerControlled) {
        const MobileControls& controls = MobileControls::Of(engine());
        const VehicleInput in = MobileControls::Map(controls.input, controls.controlScheme);
        throttleInput = in.throttle;
        brakeInput = in.brake;
        steerInput = in.steer;
        handbrakeInput = in.handbrake;
    }
    ApplyInputs(static_cast<float>(engine().clock().fixedDeltaTime));
}

void VehicleController::ApplyInputs(float dt) {
    if (!rig_) return;  // built at the world's next step
    btRaycastVehicle& v = *rig_->vehicle;
    // The values the rig was built with, not the controller's def, so an edit has no effect on
    // driving until Rebuild.
    const VehicleDef& d = rig_->def;
    // Inputs set directly on the controller have not been through MobileControls::Map, so they are
    // cleaned here as well.
    const float throttle = std::isfinite(throttleInput) ? std::clamp(throttleInput, 0.0f, 1.0f) : 0;
    const float brake = std::isfinite(brakeInput) ? std::clamp(brakeInput, 0.0f, 1.0f) : 0;
    const float steer = std::isfinite(steerInput) ? std::clamp(steerInput, -1.0f, 1.0f) : 0;
    const float fwd = forwardSpeed();
    const float kmh = std::fabs(fwd);

    // Less lock at speed keeps a flick of the wheel from spinning the car.
    const float t = std::clamp(kmh / d.maxSpeedKmh, 0.0f, 1.0f);
    // The lock shrinks in a straight line from full at rest to highSpeedSteerFactor of it at top
    // speed. With a lock of 38 degrees, a factor of 0.5 and half the top speed, it is 38 * (1 -
    // 0.5 * 0.5) = 28.5 degrees.
    steerAngle_ = steer * d.maxSteerAngle * (1 - t * (1 - d.highSpeedSteerFactor));
    v.setSteeringValue(steerAngle_ * kDeg2Rad, 0);
    v.setSteeringValue(steerAngle_ * kDeg2Rad, 1);

    const float dir = gear_ == Gear::Forward ? 1.0f : -1.0f;
    const float limit = gear_ == Gear::Forward ? d.maxSpeedKmh : d.maxReverseKmh;
    float drive = throttle * d.engineForce;
    // fwd * dir is the speed in the gear's own direction, so the limit does not cut the engine
    // while the car still rolls the other way. At the limit the force is only removed: a slope can
    // carry the car past it.
    if (fwd * dir >= limit) drive = 0;
    const int driven = d.allWheelDrive ? 4 : 2;
    // Bullet's brake is an impulse cap per wheel and step; an engine force overrides it.
    float wheelBrake[4];
    // The brake pedal takes the place of rolling resistance, which acts only when both pedals are
    // released.
    const float held = brake > 0 ? brake * d.brakeForce : (throttle > 0 ? 0 : d.rollingResistance);
    // Newtons times seconds, shared by four wheels: 12300 N at full brake and dt 0.02 gives 61.5 N
    // s on each.
    for (float& b : wheelBrake) b = held * dt / 4;
    if (handbrakeInput) {
        // Added on top of the foot brake, and split over the two rear wheels only.
        wheelBrake[2] += d.handbrakeForce * dt / 2;
        wheelBrake[3] += d.handbrakeForce * dt / 2;
    }
    for (int i = 0; i < 4; ++i) {
        // Without all-wheel drive the rear pair drives: 7800 N gives 3900 N a wheel, while 10500 N
        // over four gives 2625. With all-wheel drive the front wheels keep pulling under the
        // handbrake.
        const bool isDriven = d.allWheelDrive || i >= 2;
        const bool braking = brake > 0 || (handbrakeInput && i >= 2);
        // Written for every wheel on every call, zeros included, because Bullet keeps the last
        // value set.
        v.applyEngineForce(isDriven && !braking ? dir * drive / driven : 0, i);
        v.setBrake(wheelBrake[i], i);
    }
}

void VehicleController::Update() {
    EngineSoundUpdate();
}

void VehicleController::EngineSoundUpdate() {
    if (!engineSoundGate_) return;
    // Pitch rises with speed through each of five notional gears.
    const float kmh = speed();
    // The floor of 1 km/h keeps the division sound for very low top speeds.
    const float band = std::max(1.0f, def.maxSpeedKmh / 5);
    const float inBand = std::fmod(kmh, band) / band;
    // At a top speed of 180 a band is 36 km/h, so 90 km/h is halfway through the third and gives
    // 0.8 + 0.25 + 0.6 * 0.5 = 1.35. The last factor fades the rise in over the first km/h, and a
    // standing car idles at 0.8.
    enginePitch_ = 0.8f + 0.25f * std::min(kmh / band, 1.0f) + 0.6f * inBand * std::min(kmh, 1.0f);
    if (!enginePlaying_) {
        enginePlaying_ = true;
        engine().events().Emit(EventType::Audio, "object", gameObject().Path(), "action", "play",
                               "clip", "engine");
    }
}

void VehicleController::Fields(FieldVisitor& v) {
    // Read when the controller is first enabled; a later change does not swap the vehicle.
    Field(v, "vehicleIndex", vehicleIndex);
    Field(v, "playerControlled", playerControlled);
}

void VehicleController::Operations(OperationTable& t) {
    t.Add("ChangeGear", [this] { ChangeGear(); });
    t.Add("Forward", [this] { SetGear(Gear::Forward); });
    t.Add("Reverse", [this] { SetGear(Gear::Reverse); });
}

// ---- DashboardButton ------------------------------------------------------------------------

void DashboardButton::ChangeGear() {
    // A vehicle that was set and then destroyed is reported, not quietly replaced by the player's
    // car. Only a button that never had one falls back to the player.
    if (vehicle.expired()) {
        Log::Warn("DashboardButton on '{}': its vehicle was destroyed", gameObject().Path());
        return;
    }
    VehicleController* v = vehicle ? vehicle.get() : VehicleController::player(engine());
    if (!v) {
        Log::Warn("DashboardButton on '{}': no vehicle to change gear", gameObject().Path());
        return;
    }
    if (gearDirection == 0)
        v->SetGear(VehicleController::Gear::Forward);
    else if (gearDirection == 2)
        v->SetGear(VehicleController::Gear::Reverse);
    else
        Log::Warn(
            "DashboardButton on '{}': gear direction {} is neither 0 (forward) nor 2 "
            "(reverse)",
            gameObject().Path(), gearDirection);
}

// ---- ChaseCamera ----------------------------------------------------------------------------

GameObject& ChaseCamera::BuildRig(Engine& engine, std::string name, GameObject* target) {
    // drivingCamera() finds the camera as the first child of the first child, so Pivot and Camera
    // must keep those places. A null target makes the rig follow the player's car.
    GameObject& rig = engine.CreateObject(std::move(name));
    GameObject& pivot = engine.CreateObject("Pivot", &rig);
    GameObject& cam = engine.CreateObject("Camera", &pivot);
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    auto& c = rig.AddComponent<ChaseCamera>();
    c.target = target;
    return rig;
}

Camera* ChaseCamera::drivingCamera() const {
    GameObject* pivot = gameObject().childCount() > 0 ? gameObject().GetChild(0) : nullptr;
    GameObject* cam = pivot && pivot->childCount() > 0 ? pivot->GetChild(0) : nullptr;
    return cam ? cam->GetComponent<Camera>() : nullptr;
}

void ChaseCamera::LateUpdate() {
    // When a set target has been destroyed the camera stays where it is; it does not switch to the
    // player.
    if (target.expired()) return;
    GameObject* follow = target.get();
    if (!follow)
        if (VehicleController* p = VehicleController::player(engine())) follow = &p->gameObject();
    if (!follow) return;
    const Transform& tt = follow->transform();
    Vec3 back = tt.forward();
    // Only the flat heading counts, so a car pitching over a bump does not swing the camera up or
    // down. A car pointing straight up has no flat heading, and world forward stands in.
    back.y = 0;
    back = back.Normalized();
    if (back.Length() == 0) back = Vec3::Forward();
    const Vec3 want = tt.position() - back * distance + Vec3::Up() * height;
    Transform& me = transform();
    const float dt = static_cast<float>(engine().deltaTime());
    // The exponential makes the follow independent of frame rate: at a rate of 5, one frame of
    // 0.02 s closes 9.5% of the gap, and so do two of 0.01 s. A rate of 0 or less jumps straight
    // there.
    const float k = followRate > 0 ? 1 - std::exp(-followRate * dt) : 1;
    me.SetPosition(Lerp(me.position(), want, k));
    // Look at a point just above the target.
    const Vec3 look = (tt.position() + Vec3::Up() * (height * 0.4f)) - me.position();
    const float yaw = std::atan2(look.x, look.z) * kRad2Deg;
    const float flat = std::sqrt(look.x * look.x + look.z * look.z);
    // Negated because a positive pitch looks down: a point 3 m below and 4 m away gives +36.9
    // degrees.
    const float pitch = -std::atan2(look.y, flat) * kRad2Deg;
    me.SetRotation(Quat::Euler({pitch, yaw, 0}));
}

}  // namespace ds
