// The main menu and its settings. Its statics are in core/statics.h.
#pragma once

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class Mainmanu : public Component, public MainmanuStatics {
  public:
    DS_COMPONENT(Mainmanu)

    /// The live main menu, or nullptr.
    static inline SceneSingleton<Mainmanu> instance;

    /// Becomes the live menu and sets the Mainmanu reward route.
    void Start() override;

    /// The reward of the mode's rewarded ad: unlocks mode mode_no.
    virtual void UnlockByAd();
};

}  // namespace ds
