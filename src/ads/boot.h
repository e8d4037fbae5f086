// The boot scene's start-up steps: the consent step that leads to the ad manager's
// initialisation, and the crash reporter's start.
#pragma once

#include <memory>
#include <optional>

#include "core/component.h"
#include "platform/adnet/consent.h"

namespace ds {

/// Asks for the user's consent 0.25 s after the boot scene starts, then starts the ad
/// manager; without consent, or on any consent error, the next scene loads without ads.
class UmpManager : public Component {
  public:
    DS_COMPONENT(UmpManager)

    UmpManager();
    ~UmpManager() override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Operations(OperationTable& t) override;
    DS_NAME(FuncStart);  // its delayed start, an operation as scenes know it

    void FuncStart();
    void OnConsentInfoUpdated(std::optional<adnet::FormError> consentError);

  private:
    void LoadNextScene();
    adnet::ConsentModule* consent_ = nullptr;
    std::shared_ptr<int> alive_;  // completions hold a weak reference
};

/// Starts the crash reporter when its scene starts; nothing waits for it.
class CrashReportInit : public Component {
  public:
    DS_COMPONENT(CrashReportInit)
    void Start() override;
};

}  // namespace ds
