// Hooks on panels: ask the ad manager for an interstitial or banners when their panel opens,
// and hide those banners when it closes. They hold no state and act on every opening.
#pragma once

#include "core/component.h"

namespace ds {

class Panel_Ad : public Component {
  public:
    DS_COMPONENT(Panel_Ad)

    bool check = false;                ///< ask for an interstitial on opening
    bool check_for_rectangle = false;  ///< bottom-left rectangle banner while open

    void OnEnable() override;
    void OnDisable() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;

    void ONLY_inter();
};

/// On a loading screen: the bottom-left rectangle and the top-left and top-right banners.
class loadingad : public Component {
  public:
    DS_COMPONENT(loadingad)

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ds
