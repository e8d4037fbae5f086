// The simulated ad network, consent module and crash reporter: engine systems that answer in
// game time and hand every completion and event to the game in the frame's platform phase.
//
// Ad network behaviour, per ad kind (KindBehaviour):
//  - a load completes `latency` game seconds after the call; it fills or fails by `fill`
//    (Always, Never: "no fill", Fail: network error, Random: fills with `fillRate`, drawn from
//    the seeded generator when the load is asked for); with the device offline
//    (Device::internetReachable false when asked) every load fails with a network error;
//  - a full-screen ad goes on screen at Show and stays there until CloseAd (or, when
//    `autoCloseAfter` >= 0, until it has been up that long: then it is watched to its end and
//    closed); a rewarded ad pays its reward only after WatchToEnd; a close before that pays
//    nothing; only one full-screen ad is on screen at a time;
//  - `showFails` makes Show report "failed to show" instead;
//  - a loaded full-screen ad can be shown once, within `expiresAfter` game seconds;
//  - a banner displays itself once loaded, until hidden or destroyed; destroying a banner
//    whose load is in flight does not recall that load's event (the answer was already on
//    its way), but a destroyed banner never displays.
//
// Trace: every SDK call is an "ad" event with a "call" field, every answer one with an
// "event" field; "kind", "ad" (the ad object's id), "unit", "size", "position", "error",
// "code", "reward" add detail. The consent module and the crash reporter use the same type.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/adnet/consent.h"
#include "platform/adnet/crash.h"
#include "platform/adnet/mobileads.h"

namespace ds::adnet {

enum class Fill { Always, Never, Fail, Random };

struct KindBehaviour {
    Fill fill = Fill::Always;
    double latency = 0.5;        ///< game seconds from a load call to its completion
    double fillRate = 0.5;       ///< Random: the chance that a load fills
    bool showFails = false;      ///< Show reports "failed to show" instead of going up
    double expiresAfter = 3600;  ///< game seconds a loaded full-screen ad stays showable
};

struct SimDef {
    std::array<KindBehaviour, kAdKindCount> kinds{};
    /// Ad units that fill differently from their kind (a unit with no demand, say).
    std::map<std::string, Fill> unitFill;
    std::uint64_t seed = 1;
    double initLatency = 0.1;    ///< game seconds until Initialize completes
    double autoCloseAfter = -1;  ///< >= 0: full-screen ads watch and close themselves
    int screenWidth = 800;       ///< dp, for full-width and smart banners
    Reward reward{"coins", 1};

    /// App-open ads keep for four hours, the others for one.
    static SimDef Defaults();
};

class TimedQueue;

class SimAdNetwork final : public AdNetwork, public EngineSystem {
  public:
    explicit SimAdNetwork(Engine& engine, SimDef def = SimDef::Defaults());
    ~SimAdNetwork() override;

    SimDef& def();
    KindBehaviour& behaviour(AdKind k) { return def().kinds[static_cast<std::size_t>(k)]; }
    /// Restarts the random fills from `seed`.
    void Reseed(std::uint64_t seed);

    // ---- AdNetwork -------------------------------------------------------------------------
    void Initialize(std::function<void(const InitializationStatus&)> done) override;
    AdRequest CreateRequest() override;
    std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                             AdPosition position) override;
    void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                          LoadCallback<InterstitialAd> done) override;
    void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                      LoadCallback<RewardedAd> done) override;
    void LoadRewardedInterstitial(const std::string& adUnitId, const AdRequest& request,
                                  LoadCallback<RewardedInterstitialAd> done) override;
    void LoadAppOpen(const std::string& adUnitId, const AdRequest& request,
                     LoadCallback<AppOpenAd> done) override;

    // ---- the player's side: what is on screen, and acting on it ---------------------------
    struct ScreenAd {
        AdKind kind;
        std::string unit;
        std::uint64_t id;
        bool rewardEarned;
    };
    /// The full-screen ad on screen, if any.
    std::optional<ScreenAd> OnScreen() const;
    /// Watches the rewarded ad on screen to its end: its reward callback follows. false when
    /// no rewarded ad is up or it has paid already.
    bool WatchToEnd();
    /// Closes the full-screen ad on screen; false when none is up.
    bool CloseAd();

    struct BannerInfo {
        std::uint64_t id;
        std::string unit;
        AdSize size;
        AdPosition position;
    };
    /// Banners on screen now, oldest first.
    std::vector<BannerInfo> VisibleBanners() const;
    /// Loads and initialisations asked for and not yet answered.
    int PendingAnswers() const;
    bool initialized() const;

    void PlatformEvents() override;

    struct State;

  private:
    std::shared_ptr<State> s_;
};

struct ConsentDef {
    /// Update's completion reports this; with the device offline, a network error.
    std::optional<FormError> updateError;
    std::optional<FormError> formError;  ///< the form step's completion reports this
    bool formRequired = false;           ///< the user still has to answer the form
    bool canRequestAds = true;
    double latency = 0.1;  ///< game seconds per step
};

class SimConsent final : public ConsentModule, public EngineSystem {
  public:
    explicit SimConsent(Engine& engine, ConsentDef def = {});
    ~SimConsent() override;
    ConsentDef& def() { return def_; }

    void Update(const ConsentRequestParameters& params, ConsentCallback done) override;
    void LoadAndShowConsentFormIfRequired(ConsentCallback done) override;
    bool CanRequestAds() const override;
    void PlatformEvents() override;

  private:
    Engine& engine_;
    ConsentDef def_;
    std::unique_ptr<TimedQueue> queue_;
};

struct CrashDef {
    DependencyStatus status = DependencyStatus::Available;
    double latency = 0.1;           ///< game seconds until the dependency check answers
    std::filesystem::path dataDir;  ///< where crash reports go; empty: the default data dir
};

class SimCrashReporter final : public CrashReporter, public EngineSystem {
  public:
    explicit SimCrashReporter(Engine& engine, CrashDef def = {});
    ~SimCrashReporter() override;
    CrashDef& def() { return def_; }

    void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) override;
    CrashApp& DefaultInstance() override;
    void SetReportUncaughtExceptionsAsFatal(bool on) override;
    bool reportUncaughtExceptionsAsFatal() const override;
    void PlatformEvents() override;

    /// Writes "crash-<n>.txt" (the first unused n) into `dir`, with `engine`'s scene, frame
    /// and time when given; the path, or empty when the directory cannot be written.
    static std::filesystem::path WriteReport(const std::filesystem::path& dir,
                                             std::string_view what, const Engine* engine = nullptr);

  private:
    Engine& engine_;
    CrashDef def_;
    std::unique_ptr<TimedQueue> queue_;
};

// ---- finding the services --------------------------------------------------------------------
// Each returns the engine's installed system, adding the simulation with its defaults when
// none is there yet (the runner and tests install and configure theirs first). Safe from any
// callback: a system added while the systems are walked is first stepped in the next phase.
SimAdNetwork& SimAds(Engine& e);
SimConsent& SimConsentModule(Engine& e);
SimCrashReporter& SimCrash(Engine& e);
AdNetwork& Ads(Engine& e);
ConsentModule& Consent(Engine& e);
CrashReporter& Crash(Engine& e);

}  // namespace ds::adnet
