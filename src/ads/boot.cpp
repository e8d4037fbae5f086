/*
 * Runs the boot scene's consent step and starts the crash reporter, two chains that do not wait
 * for each other. The consent chain goes from a delayed call to a consent update, then to a form
 * if one is required, and ends either by initialising the ad manager or by loading the next scene.
 * Its completions are tied to the component's lifetime through alive_.
 */
#include "ads/boot.h"

#include "ads/adsmanager.h"
#include "core/engine.h"
#include "core/log.h"
#include "platform/adnet/sim.h"

namespace ds {

UmpManager::UmpManager() : alive_(std::make_shared<int>(0)) {}
UmpManager::~UmpManager() = default;

// The consent module is found (or installed) outside the platform phase.
void UmpManager::Awake() {
    consent_ = &adnet::Consent(engine());
}

void UmpManager::Start() {
    Invoke(kFuncStart, 0.25);
}

void UmpManager::OnDestroy() {
    // Drops the owning reference, so lock() fails in completions that arrive later and they return
    // before touching this.
    alive_.reset();
}

void UmpManager::Operations(OperationTable& t) {
    // Start passes this same name to Invoke, so the two must stay in step.
    t.Add(kFuncStart, &UmpManager::FuncStart);
}

void UmpManager::LoadNextScene() {
    // Goes by build order: from scene 0 this loads scene 1.
    engine().LoadSceneAsync(engine().activeSceneIndex() + 1);
}

void UmpManager::FuncStart() {
    adnet::ConsentRequestParameters request;
    request.TagForUnderAgeOfConsent = false;
    consent_->Update(request,
                     [this, alive = std::weak_ptr<int>(alive_)](std::optional<adnet::FormError> e) {
                         if (alive.lock()) OnConsentInfoUpdated(std::move(e));
                     });
}

void UmpManager::OnConsentInfoUpdated(std::optional<adnet::FormError> consentError) {
    if (consentError) {
        LoadNextScene();
        Log::Error("{}", consentError->ToString());
        return;
    }
    consent_->LoadAndShowConsentFormIfRequired(
        [this, alive = std::weak_ptr<int>(alive_)](std::optional<adnet::FormError> e) {
            if (!alive.lock()) return;
            if (e) {
                Log::Error("consent form error: {}", e->ToString());
                LoadNextScene();
                return;
            }
            // On this path no scene is loaded here; control passes to the ad manager. Both tests
            // must hold, since consent alone does not mean a manager has woken.
            if (consent_->CanRequestAds() && AdsManager::instance) {
                AdsManager::instance->InitializeAdmob();
                return;
            }
            // Without this the boot scene would stay up for good.
            Log::Warn(
                "consent step: ads may not be requested or no ad manager; going on "
                "without ads");
            LoadNextScene();
        });
}

void CrashReportInit::Start() {
    // The reporter outlives this component; its answer needs nothing from the scene.
    adnet::CrashReporter& reporter = adnet::Crash(engine());
    reporter.CheckAndFixDependenciesAsync([&reporter](adnet::DependencyStatus status) {
        // Any status but Available leaves the reporter unstarted and only logs.
        if (status == adnet::DependencyStatus::Available) {
            reporter.DefaultInstance();
            reporter.SetReportUncaughtExceptionsAsFatal(true);
        } else {
            Log::Error("Could not resolve all crash reporter dependencies: {}",
                       adnet::ToString(status));
        }
    });
}

}  // namespace ds
