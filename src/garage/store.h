// The vehicle store screen.
#pragma once

#include "core/component.h"

namespace ds {

class store : public Component {
  public:
    DS_COMPONENT(store)

    /// Vehicle shown on the store screen, 1-based (1 to 7).
    static inline int carNumber = 1;
};

}  // namespace ds
