// The ad network SDK as the game sees it: initialisation, requests, banners and the four
// full-screen ad kinds. The only implementation is the simulation in sim.h.
//
// Threading: every completion, event handler and reward callback runs on the main thread,
// in the platform phase of a later frame, never inside the call that caused it.
//
// Ad objects are shared handles. Set an ad's event handlers right after it arrives; a
// handler may drop the last reference to its own ad (the SDK keeps it alive for the call).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds::adnet {

/// The kinds of ad the network serves; also the key of the simulation's per-kind settings.
enum class AdKind { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
inline constexpr int kAdKindCount = 5;
std::string_view ToString(AdKind k);

/// A load or show error. `code` follows the network's numbering (2 network, 3 no fill, ...).
struct AdError {
    int code = 0;
    std::string message;
    std::string ToString() const;
};

/// A request: no keywords, extras or mediation extras unless someone adds them.
struct AdRequest {
    std::vector<std::string> keywords;
    std::map<std::string, std::string> extras;
    std::vector<std::string> mediationExtras;
};

/// What a rewarded ad pays when it has been watched to its end.
struct Reward {
    std::string type;
    double amount = 0;
};

/// What Initialize's completion reports (the game does not read it).
struct InitializationStatus {
    std::map<std::string, bool> adapterReady;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
std::string_view ToString(AdPosition p);

/// A banner size in density-independent pixels.
struct AdSize {
    enum class Type { Standard, AnchoredAdaptive, SmartBanner };
    /// Width marker: the whole width of the screen.
    static constexpr int FullWidth = -1;

    int width = 0;
    int height = 0;
    Type type = Type::Standard;

    static AdSize Banner() { return {320, 50, Type::Standard}; }
    static AdSize MediumRectangle() { return {300, 250, Type::Standard}; }
    static AdSize SmartBanner() { return {FullWidth, 0, Type::SmartBanner}; }
    /// Anchored adaptive banner for the current orientation; `width` may be FullWidth.
    /// The height is settled by the network when the banner is created.
    static AdSize CurrentOrientationAnchoredAdaptive(int width) {
        return {width, 0, Type::AnchoredAdaptive};
    }
    bool operator==(const AdSize&) const = default;
    std::string ToString() const;
};

/// A banner view: it shows itself once loaded, until hidden or destroyed.
class BannerView {
  public:
    virtual ~BannerView() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual const std::string& adUnitId() const = 0;
    virtual AdSize size() const = 0;
    virtual AdPosition position() const = 0;
    /// The network's id of this ad object, as on the trace.
    virtual std::uint64_t id() const = 0;

    std::function<void()> OnBannerAdLoaded;
    std::function<void(const AdError&)> OnBannerAdLoadFailed;
};

/// What the four full-screen kinds share.
class FullScreenAd {
  public:
    virtual ~FullScreenAd() = default;
    /// Loaded, not yet shown, not expired, not destroyed.
    virtual bool CanShowAd() const = 0;
    virtual void Destroy() = 0;
    virtual const std::string& adUnitId() const = 0;
    virtual std::uint64_t id() const = 0;

    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;
};

class InterstitialAd : public FullScreenAd {
  public:
    virtual void Show() = 0;
};

class AppOpenAd : public FullScreenAd {
  public:
    virtual void Show() = 0;
};

/// A rewarded ad calls `onReward` only when the player has watched it to its end.
class RewardedAd : public FullScreenAd {
  public:
    virtual void Show(std::function<void(const Reward&)> onReward) = 0;
};

class RewardedInterstitialAd : public FullScreenAd {
  public:
    virtual void Show(std::function<void(const Reward&)> onReward) = 0;
};

/// A load completion: the ad, or an error (exactly one of them is set).
template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad>, std::optional<AdError>)>;

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    virtual void Initialize(std::function<void(const InitializationStatus&)> done) = 0;
    /// A new empty request.
    virtual AdRequest CreateRequest() = 0;
    virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size,
                                                     AdPosition position) = 0;
    virtual void LoadInterstitial(const std::string& adUnitId, const AdRequest& request,
                                  LoadCallback<InterstitialAd> done) = 0;
    virtual void LoadRewarded(const std::string& adUnitId, const AdRequest& request,
                              LoadCallback<RewardedAd> done) = 0;
    virtual void LoadRewardedInterstitial(const std::string& adUnitId, const AdRequest& request,
                                          LoadCallback<RewardedInterstitialAd> done) = 0;
    virtual void LoadAppOpen(const std::string& adUnitId, const AdRequest& request,
                             LoadCallback<AppOpenAd> done) = 0;
};

}  // namespace ds::adnet
