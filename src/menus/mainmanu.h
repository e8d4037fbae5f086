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

    void Start() override;
    void OnDestroy() override;
};

}  // namespace ds
