// The driving-test level manager. Its statics (core/statics.h) are the level counters shared
// across scenes.
#pragma once

#include "core/component.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class Gamemanager : public Component, public GamemanagerStatics {
  public:
    DS_COMPONENT(Gamemanager)

    /// The live manager of the loaded driving-test scene, or nullptr.
    static inline SceneSingleton<Gamemanager> instance;

    void Start() override;
};

}  // namespace ds
