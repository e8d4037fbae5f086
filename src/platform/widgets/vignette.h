// The post-processing package's screen vignette: a darkened screen edge switched on and off.
// The first one to wake in an engine is that engine's global vignette, until it is destroyed.
#pragma once

#include "core/component.h"

namespace ds {

class Vignette : public Component {
  public:
    DS_COMPONENT(Vignette)

    float intensity = 0.45f;  ///< 0..1, how dark the edge gets

    void Fields(FieldVisitor& v) override {
        Field(v, "on", on_);
        Field(v, "intensity", intensity);
    }
    void Operations(OperationTable& t) override {
        t.Add("SetOn", [this](bool b) { SetOn(b); });
    }

    bool on() const { return on_; }
    void SetOn(bool on);

    /// The global vignette of `engine`'s scene, or nullptr.
    static Vignette* global(Engine& engine);
    /// Switches the global vignette; false when the scene has none.
    static bool SetGlobal(Engine& engine, bool on);

    void Awake() override;
    void OnDestroy() override;

  private:
    static Vignette*& GlobalOf(Engine& engine);
    bool on_ = false;
};

}  // namespace ds
