// The garage: browse, buy and select vehicles.
#pragma once

#include "core/component.h"

namespace ds {

class Garage : public Component {
  public:
    DS_COMPONENT(Garage)

    /// Selected vehicle, 0 to 3; not saved, so every run starts with vehicle 0.
    static inline int CarIndex = 0;
    /// The live garage screen, or nullptr.
    static inline Garage* instance = nullptr;

    void Start() override;
    void OnDestroy() override;

    /// The reward of the garage's rewarded ad: unlocks the vehicle on show without coins.
    virtual void BUY_ADD();
};

}  // namespace ds
