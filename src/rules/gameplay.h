// The rule-zone component of the player vehicle.
#pragma once

#include "core/component.h"

namespace ds {

class Gameplay : public Component {
  public:
    DS_COMPONENT(Gameplay)

    /// The player vehicle's rule-zone component while its scene is loaded, or nullptr.
    static inline Gameplay* instance = nullptr;

    void Start() override;
    void OnDestroy() override;
};

}  // namespace ds
