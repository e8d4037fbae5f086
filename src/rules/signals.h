// The components behind the player's signal, brake and headlight controls. Their operations
// are bound to buttons; the headlight components act each time their object is activated.
//
//  INDICATORS   5-second indicator pulses: a press that lights an unlit lamp (Gamemanager's
//               IndicatorLights*) lights the button too and switches both off 5 s later; a
//               press while the lamp is lit changes nothing of the pulse
//  carbreak     driving-test brake: drag 3 while held, 0.01 on release
//  Barkes       parking brake: drag 5.5 and the brake light while held, 0.1 on release
//  HeadLightsDark, HeadLightsDim, HeadLightsOff   switch the store vehicle's two headlight
//               objects (entry store::carNumber - 1)
#pragma once

#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"

namespace ds {

class Image;

class INDICATORS : public Component {
  public:
    DS_COMPONENT(INDICATORS)
    DS_NAME(Right);
    DS_NAME(Left);
    static constexpr double kPulseSeconds = 5;

    // ---- designer-set -----------------------------------------------------------------
    Ref<Image> RightImage;
    Ref<Image> LeftImage;
    /// [0] shown while an indicator is on, [1] after it goes off.
    std::vector<SpriteRef> Ind;

    void indicatorRight();
    void Right();
    void indicatorLeft();
    void Left();

    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;

  private:
    void Press(bool left);
    /// Whether the chosen vehicle's lamp on that side is on.
    bool Lit(bool left) const;
    void Switch(bool left, bool on);
};

class carbreak : public Component {
  public:
    DS_COMPONENT(carbreak)
    static constexpr float kBrakeDrag = 3, kReleasedDrag = 0.01f;

    // ---- designer-set -----------------------------------------------------------------
    std::vector<Ref<GameObject>> Car;  ///< per level, each with a rigid body

    void BrakeStart();
    void BrakeEnd();

    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
};

class Barkes : public Component {
  public:
    DS_COMPONENT(Barkes)
    static constexpr float kBrakeDrag = 5.5f, kReleasedDrag = 0.1f;

    // ---- designer-set -----------------------------------------------------------------
    std::vector<Ref<GameObject>> BrakeLight;  ///< per vehicle

    void Brakestart();
    void BrakeEnd();

    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;

  private:
    void Brake(float drag, bool light);
};

/// The two headlight lists of the three headlight components.
class HeadLights : public Component {
  public:
    // ---- designer-set -----------------------------------------------------------------
    std::vector<Ref<GameObject>> LightDim;   ///< per store vehicle, entry carNumber - 1
    std::vector<Ref<GameObject>> LightDark;  ///< per store vehicle, entry carNumber - 1

    void Fields(FieldVisitor& v) override;

  protected:
    void Set(bool dim, bool dark);
};

class HeadLightsDark : public HeadLights {
  public:
    DS_COMPONENT(HeadLightsDark)
    void OnEnable() override { Set(false, true); }
};

class HeadLightsDim : public HeadLights {
  public:
    DS_COMPONENT(HeadLightsDim)
    void OnEnable() override { Set(true, false); }
};

class HeadLightsOff : public HeadLights {
  public:
    DS_COMPONENT(HeadLightsOff)
    void OnEnable() override { Set(false, false); }
};

}  // namespace ds
