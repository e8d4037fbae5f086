// The parking-mode level manager. It reaches the parking scene's guide lines through
// PlayerParkingStatics::Parking (core/statics.h), as the parking-completion component sits
// in a folder above this one.
#pragma once

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class UIScript : public Component, public UIScriptStatics {
  public:
    DS_COMPONENT(UIScript)

    /// The live manager of the loaded parking scene, or nullptr.
    static inline SceneSingleton<UIScript> UIs;

    void Start() override;
};

}  // namespace ds
