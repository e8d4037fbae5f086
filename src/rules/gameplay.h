// The rule-zone component of the player vehicle.
#pragma once

#include "core/component.h"
#include "core/singleton.h"

namespace ds {

class Gameplay : public Component {
  public:
    DS_COMPONENT(Gameplay)

    /// The player vehicle's rule-zone component while its scene is loaded, or nullptr.
    static inline SceneSingleton<Gameplay> instance;

    void Start() override;
};

}  // namespace ds
