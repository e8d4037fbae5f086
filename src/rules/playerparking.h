// Parking completion at the parking spot.
#pragma once

#include "core/component.h"
#include "core/object.h"
#include "level/uiscript.h"

namespace ds {

/// Its PathDraw list (from ParkingRoute) holds each parking level's guide line.
class PlayerParking : public ParkingRoute {
  public:
    DS_COMPONENT(PlayerParking)

    /// The live parking-completion component, or nullptr.
    static inline PlayerParking* Parking = nullptr;

    void Start() override;
    void OnDestroy() override;
    void Fields(FieldVisitor& v) override { Field(v, "PathDraw", PathDraw, kPerLevel | kRequired); }
};

}  // namespace ds
