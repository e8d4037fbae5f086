// The main menu and its settings.
#pragma once

#include "core/component.h"

namespace ds {

class Mainmanu : public Component {
  public:
    DS_COMPONENT(Mainmanu)

    /// true: sound effects muted.
    static inline bool soundoon = false;
    /// true: music muted.
    static inline bool MusicClip = false;
    /// The live main menu, or nullptr.
    static inline Mainmanu* instance = nullptr;
    /// The mode whose ad lock was last asked to open; the key is "mode" + mode_no.
    static inline int mode_no = 0;

    void Start() override;
    void OnDestroy() override;

    /// The reward of the mode's rewarded ad: unlocks mode mode_no.
    virtual void UnlockByAd();
};

}  // namespace ds
