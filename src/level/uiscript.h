// The parking-mode level manager.
#pragma once

#include "core/component.h"

namespace ds {

class UIScript : public Component {
  public:
    DS_COMPONENT(UIScript)

    /// Engine started in the parking scene; the vehicle's engine sound waits for it.
    static inline bool enginsound = false;
    /// The live manager of the loaded parking scene, or nullptr.
    static inline UIScript* UIs = nullptr;

    void Start() override;
    void OnDestroy() override;
};

}  // namespace ds
