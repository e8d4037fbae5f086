// Parking completion at the parking spot. It holds the parking levels' guide lines, which the
// parking level manager shows, through PlayerParking::Parking.
#pragma once

#include <vector>

#include "core/component.h"
#include "core/statics.h"

namespace ds {

class PlayerParking : public Component, public ParkingGuideLines, public PlayerParkingStatics {
  public:
    DS_COMPONENT(PlayerParking)

    /// Designer-set: each parking level's guide-line object, indexed by level number.
    std::vector<GameObject*> PathDraw;

    void Fields(FieldVisitor& v) override;
    void Start() override;
    GameObject* GuideLine(int level) const override;
};

}  // namespace ds
