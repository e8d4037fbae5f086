// Parking completion at the parking spot.
#pragma once

#include "core/component.h"

namespace ds {

class PlayerParking : public Component {
  public:
    DS_COMPONENT(PlayerParking)

    /// The live parking-completion component, or nullptr.
    static inline PlayerParking* Parking = nullptr;

    void Start() override;
    void OnDestroy() override;
};

}  // namespace ds
