// Two small screen components near the ads: a timed progress screen and a background switch.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"

namespace ds {

class Text;
class Image;

/// Counts from 0 to 100 at `speed` points per game second, shows the percentage and then
/// "Done", and loads `scenename` once it has reached 100.
class Justinter : public Component {
  public:
    DS_COMPONENT(Justinter)

    Ref<Text> ProgressIndicator;
    Ref<Image> LoadingBar;
    Ref<Image> Image_amount;
    float speed = 0;
    std::string scenename;
    float currentValue = 0;

    void Update() override;
    void Fields(FieldVisitor& v) override;
};

/// Shows background piece 0 when enabled and hides pieces 0 to 3 when disabled.
class bg : public Component {
  public:
    DS_COMPONENT(bg)

    std::vector<Ref<GameObject>> Bg;

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;

  private:
    void SetPiece(std::size_t i, bool active);
};

}  // namespace ds
