// The garage: browse, buy and select vehicles. Its static CarIndex is in core/statics.h.
#pragma once

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class Garage : public Component, public GarageStatics {
  public:
    DS_COMPONENT(Garage)

    /// The live garage screen, or nullptr.
    static inline SceneSingleton<Garage> instance;

    /// Becomes the live garage and sets the Garage reward route.
    void Start() override;

    /// The reward of the garage's rewarded ad: unlocks the vehicle on show without coins.
    virtual void BUY_ADD();
};

}  // namespace ds
