// The traffic package: cars that drive a waypoint loop (or stand where they are placed) under
// one scene object named "TrafficCarsContainer". Deactivating the container takes every car
// off the road at once; a single car can also be stopped and sent on again. A car given the
// level it belongs to (`level`) stands while another level is being played (the scene's level
// manager names that one), so one container can hold the traffic of every level of a scene and
// only the level being played pays for it.
#pragma once

#include <string_view>
#include <vector>

#include "core/object.h"
#include "platform/widgets/waypoints.h"

namespace ds {

class Engine;

inline constexpr std::string_view kTrafficCarsContainer = "TrafficCarsContainer";

class TrafficCar : public WaypointMover {
  public:
    DS_COMPONENT(TrafficCar)

    TrafficCar() {
        speed = 8;
        loop = true;
    }
    /// Standing: placed but not driving (also what Stop sets).
    bool stopped = false;
    /// The level object the car belongs to: it stands while another level is in play, and
    /// for good once its level is destroyed. Unset: it drives in every level.
    Ref<GameObject> level;
    /// The level being played in `engine`, named by the scene's level manager when it places
    /// the level; until one is named (or once it is gone) every car drives.
    static Ref<GameObject>& levelInPlay(Engine& engine);

    void Fields(FieldVisitor& v) override {
        MoverFields(v);
        Field(v, "stopped", stopped);
        Field(v, "level", level);
    }
    /// Not stopped, and not a car of a level other than the one in play.
    bool driving() const;
    void Operations(OperationTable& t) override {
        t.Add("Stop", [this] { Stop(); });
        t.Add("Go", [this] { Go(); });
    }
    void Stop();
    void Go();
    void Update() override;

  private:
    void Reached(std::size_t) override {}
    mutable Ref<GameObject>* inPlay_ = nullptr;  // levelInPlay of its engine, looked up once
};

/// The active traffic container of the loaded scene, or nullptr.
GameObject* FindTrafficContainer(Engine& engine);
/// The cars under a container, in hierarchy order.
std::vector<TrafficCar*> TrafficCarsIn(const GameObject& container);

}  // namespace ds
