// The vehicle store screen. Its static carNumber is in core/statics.h.
#pragma once

#include "core/component.h"
#include "core/statics.h"

namespace ds {

class store : public Component, public storeStatics {
  public:
    DS_COMPONENT(store)
};

}  // namespace ds
