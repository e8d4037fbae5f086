// The traffic package: cars that drive a waypoint loop (or stand where they are placed) under
// one scene object named "TrafficCarsContainer". Deactivating the container takes every car
// off the road at once; a single car can also be stopped and sent on again.
#pragma once

#include <string_view>
#include <vector>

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

    void Fields(FieldVisitor& v) override {
        MoverFields(v);
        Field(v, "stopped", stopped);
    }
    void Operations(OperationTable& t) override {
        t.Add("Stop", [this] { Stop(); });
        t.Add("Go", [this] { Go(); });
    }
    void Stop();
    void Go();
    void Update() override;

  private:
    void Reached(std::size_t) override {}
};

/// The active traffic container of the loaded scene, or nullptr.
GameObject* FindTrafficContainer(Engine& engine);
/// The cars under a container, in hierarchy order.
std::vector<TrafficCar*> TrafficCarsIn(const GameObject& container);

}  // namespace ds
