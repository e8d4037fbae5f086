// The drivable vehicle (Bullet's raycast vehicle), its presets, the mobile controls, the
// dashboard gear buttons, the engine-sound gate and the chase-camera rig. Live vehicles are
// listed per engine.
//
//   car.AddComponent<Rigidbody>();  car.AddComponent<BoxCollider>().size = {1.8f, 1.4f, 4.2f};
//   auto& v = car.AddComponent<VehicleController>(VehicleDef::Preset(Garage::CarIndex));
//   v.throttleInput = 1;                       // or playerControlled: read MobileControls
//   float kmh = v.speed();                     // |body velocity| * 3.6
//
// Sections: VehicleDef · inputs and MobileControls · VehicleController · DashboardButton ·
// ChaseCamera.
//
// Trace events:
//   "vehicle"  object (path), gear ("forward" | "reverse")      the gear changed
//   "audio"    object (path), action ("play" | "stop"), clip "engine"   engine sound on/off
//   "controls" scheme (0, 1, 2)                                 the control scheme changed
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "core/object.h"

namespace ds {

class Camera;
class Rigidbody;
struct BodyEntry;

// ---- VehicleDef ---------------------------------------------------------------------------

/// Tuning of one vehicle. Axes of the vehicle's own space: +X right, +Y up, +Z forward; the
/// body's origin (the object's position) is its centre of mass.
struct VehicleDef {
    float mass = 1200;                   ///< kg
    float engineForce = 6000;            ///< N at full throttle, shared by the driven wheels
    float brakeForce = 10200;            ///< N at full brake, shared by all four wheels
    float handbrakeForce = 9000;         ///< N, rear wheels only
    float rollingResistance = 300;       ///< N while neither throttle nor brake is held
    float maxSpeedKmh = 160;             ///< engine cuts out above this, forward
    float maxReverseKmh = 30;            ///< and above this in reverse
    float maxSteerAngle = 35;            ///< degrees of the front wheels at full lock
    float highSpeedSteerFactor = 0.4f;   ///< share of full lock left at maxSpeedKmh
    bool allWheelDrive = false;          ///< else rear-wheel drive
    float wheelbase = 2.6f;              ///< m between front and rear axles
    float track = 1.6f;                  ///< m between left and right wheels
    float wheelRadius = 0.35f;           ///< m
    float connectionHeight = 0.5f;       ///< m above the body origin where suspensions attach
    float suspensionRestLength = 0.3f;   ///< m
    float suspensionStiffness = 40;      ///< N/m per kg of chassis (Bullet scales it by the mass)
    float suspensionDamping = 4.4f;      ///< compression damping, per kg
    float suspensionRelaxation = 2.3f;   ///< rebound damping, per kg
    float frictionSlip = 2.0f;           ///< tyre grip: friction impulse per unit of wheel load
    float rollInfluence = 0.1f;          ///< 0: side forces at the centre of mass (no body roll)
    Vec3 chassisSize{1.8f, 1.3f, 4.2f};  ///< m; the collider used when the object has none

    /// Vehicles 0 to 3 of the garage: a hatchback, a saloon, an SUV and a van. Other
    /// indices give vehicle 0.
    static VehicleDef Preset(int index);
    /// "" when every value is usable, else what is wrong ("mass -5 kg must be above 0").
    std::string Problem() const;
};

// ---- inputs and MobileControls ------------------------------------------------------------

/// What drives the vehicle this fixed step.
struct VehicleInput {
    float throttle = 0;  ///< 0..1, moves the car in the selected gear's direction
    float brake = 0;     ///< 0..1
    float steer = 0;     ///< -1 (full left) .. 1 (full right)
    bool handbrake = false;
};

/// What the player does on the phone; the front-end fills MobileControls::Of(engine).input
/// each frame.
struct PlayerInput {
    bool gas = false, brake = false, left = false, right = false, handbrake = false;
    float tilt = 0;        ///< sideways device tilt, -1 (left) .. 1 (right)
    float wheelAngle = 0;  ///< on-screen steering wheel, degrees, negative left
    /// Analog driving (a script or the autopilot): when set, `drive` is used as it is, in
    /// every control scheme, instead of the buttons, tilt and wheel above.
    bool analog = false;
    VehicleInput drive{};
};

/// The mobile control scheme and the player's input, one of each per engine (Of), and how
/// each scheme reads the input:
///  0 touch buttons: left/right buttons steer fully while held;
///  1 tilt: steering follows the device tilt (times tiltSensitivity);
///  2 steering wheel: steering follows the wheel angle over wheelLock degrees.
/// In every scheme the gas and brake buttons give full throttle and brake.
struct MobileControls {
    enum Scheme { kTouchButtons = 0, kTilt = 1, kSteeringWheel = 2 };
    static constexpr float tiltSensitivity = 1.5f;
    static constexpr float wheelLock = 270;  ///< degrees of the on-screen wheel at full lock

    int controlScheme = kTouchButtons;
    PlayerInput input{};

    /// `engine`'s controls: touch buttons and no input when it starts.
    static MobileControls& Of(Engine& engine);
    /// Sets the scheme (a "controls" event of `engine` when it changes); other values are
    /// logged and ignored.
    static void SetScheme(Engine& engine, int scheme);
    static VehicleInput Map(const PlayerInput& in, int scheme);
};

// ---- VehicleController --------------------------------------------------------------------

/// Drives the Rigidbody on its own object as a four-wheeled raycast vehicle.
class VehicleController : public Component {
  public:
    DS_COMPONENT(VehicleController)
    enum class Gear { Forward = 0, Reverse = 1 };

    VehicleController();
    explicit VehicleController(const VehicleDef& d);
    ~VehicleController() override;

    int vehicleIndex = 0;          ///< preset used when no VehicleDef was given
    bool playerControlled = true;  ///< read MobileControls each fixed step
    VehicleDef def;

    // Inputs, overwritten each fixed step while playerControlled.
    float throttleInput = 0, brakeInput = 0, steerInput = 0;
    bool handbrakeInput = false;

    /// |body velocity| in km/h; while wheels touch the ground, the suspension's bounce along
    /// the car's up axis is left out (a parked car reads 0).
    float speed() const;
    /// Signed speed along the car's forward axis, km/h (negative rolling backwards).
    float forwardSpeed() const;
    Gear gear() const { return gear_; }
    /// Selects a gear (emits a "vehicle" trace event when it changes).
    void SetGear(Gear g);
    /// Toggles between forward and reverse.
    void ChangeGear() { SetGear(gear_ == Gear::Forward ? Gear::Reverse : Gear::Forward); }
    /// Rebuilds the wheels (and the body's mass) from `def`; changes to def wait for this.
    void Rebuild();
    /// Wheels whose suspension ray touches the ground.
    int wheelsOnGround() const;
    /// Current front-wheel angle, degrees (positive right).
    float steerAngle() const { return steerAngle_; }
    /// Is the engine sound running (the gate is open and the controller live)?
    bool engineSoundPlaying() const { return enginePlaying_; }
    float enginePitch() const { return enginePitch_; }

    /// The player's vehicle on `engine`: the live player-controlled one that went live last.
    static VehicleController* player(Engine& engine);

    // ---- engine-sound gate --------------------------------------------------------------
    /// Whether the engine sound may run. A level manager closes it until the player starts
    /// the engine, and opens it then; open by default (scenes with no engine start). A closed
    /// gate makes no engine sound: closing it stops one that runs, at once.
    void SetEngineSoundGate(bool open);
    bool engineSoundGate() const { return engineSoundGate_; }
    /// Sets the gate of every vehicle controller on `engine`'s objects, active or not.
    static void SetEngineSoundGates(Engine& engine, bool open);

    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;

  protected:
    /// The per-frame engine-sound update; returns at once while the gate is closed.
    /// Override to drive a real audio source from enginePitch().
    virtual void EngineSoundUpdate();

  private:
    friend struct PhysicsWorldVehicleAccess;
    bool Attach();
    void Detach();
    void ApplyInputs(float dt);

    Rigidbody* rb_ = nullptr;
    BodyEntry* body_ = nullptr;
    struct Rig;
    std::unique_ptr<Rig> rig_;
    Gear gear_ = Gear::Forward;
    float steerAngle_ = 0;
    bool enginePlaying_ = false;
    float enginePitch_ = 1;
    bool presetChosen_ = false;
    bool checked_ = false;
    bool engineSoundGate_ = true;
    bool listed_ = false;  // in its engine's live list
};

// ---- DashboardButton ----------------------------------------------------------------------

/// A gear button on the dashboard: `gearDirection` 0 selects forward, 2 reverse. The game
/// derives from it to add its own gear operations (with sounds) that end in ChangeGear();
/// a derived Operations() should call DashboardButton::Operations(t) first.
class DashboardButton : public Component {
  public:
    DS_COMPONENT(DashboardButton)
    int gearDirection = 0;
    /// The vehicle it drives; the player's vehicle when unset. Destroyed, it is not replaced
    /// by the player's: the press is logged and does nothing.
    Ref<VehicleController> vehicle;

    /// Puts the vehicle in the gear `gearDirection` names; other values are logged.
    virtual void ChangeGear();

    void Fields(FieldVisitor& v) override {
        Field(v, "gearDirection", gearDirection);
        Field(v, "vehicle", vehicle);
    }
    void Operations(OperationTable& t) override {
        t.Add("ChangeGear", [this] { ChangeGear(); });
    }
};

// ---- ChaseCamera --------------------------------------------------------------------------

/// The driving-camera rig: this object follows `target` (the player's vehicle when unset)
/// from behind and above; its child 0
/// (the pivot) holds, as its child 0, the object with the driving Camera.
class ChaseCamera : public Component {
  public:
    DS_COMPONENT(ChaseCamera)
    /// Followed; the player's vehicle when unset. Destroyed, the rig stays where it is.
    Ref<GameObject> target;
    float distance = 6;    ///< m behind the target
    float height = 2.2f;   ///< m above it
    float followRate = 8;  ///< 1/s; how fast the rig closes the gap (0: snaps)

    /// Builds rig -> "Pivot" -> "Camera" (Camera, tagged "MainCamera").
    static GameObject& BuildRig(Engine& engine, std::string name, GameObject* target = nullptr);
    /// The Camera on child 0 of child 0, or nullptr when the rig lacks it.
    Camera* drivingCamera() const;

    void LateUpdate() override;
    void Fields(FieldVisitor& v) override {
        Field(v, "target", target);
        Field(v, "distance", distance);
        Field(v, "height", height);
        Field(v, "followRate", followRate);
    }
};

}  // namespace ds
