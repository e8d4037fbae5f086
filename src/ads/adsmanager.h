// AdsManager: the one way the game asks the ad network for ads. It sits in the boot scene,
// survives every scene change and is reached through AdsManager::instance.
//
// Contents: waking and the boot sequence's initialisation; the low-memory gate; ad-unit
// identifiers; the app-open ad and the background/return check; 26 banner slots with one
// rotating identifier list; five interstitial slots loaded in half-second sweeps; the
// rewarded ad with its reward routing and the rewarded interstitial.
//
// Every request returns at once; nothing tells the caller whether an ad appeared. All
// completions and ad events arrive on the main thread in a frame's platform phase.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/singleton.h"
#include "platform/adnet/mobileads.h"

namespace ds {

class Prefs;

namespace adnet {
class AdNetwork;
}

// The banner slots as (name, size kind, position), in the order the app-open ad hides and
// restores them. Each slot has three fields: bannerView<name>, bannerView<name>Loaded and
// bannerView<name>Showing.
#define DS_BANNER_SLOTS(X)                                              \
    X(Top, Standard, Top)                                               \
    X(TopLeft, Standard, TopLeft)                                       \
    X(TopRight, Standard, TopRight)                                     \
    X(Center, Standard, Center)                                         \
    X(Bottom, Standard, Bottom)                                         \
    X(BottomLeft, Standard, BottomLeft)                                 \
    X(BottomRight, Standard, BottomRight)                               \
    X(RectangleTop, Rectangle, Top)                                     \
    X(RectangleTopLeft, Rectangle, TopLeft)                             \
    X(RectangleTopRight, Rectangle, TopRight)                           \
    X(RectangleCenter, Rectangle, Center)                               \
    X(RectangleBottom, Rectangle, Bottom)                               \
    X(RectangleBottomLeft, Rectangle, BottomLeft)                       \
    X(RectangleBottomRight, Rectangle, BottomRight)                     \
    X(FullAdaptiveTop, FullWidthAdaptive, Top)                          \
    X(FullAdaptiveBottom, FullWidthAdaptive, Bottom)                    \
    X(FullAdaptiveCentre, FullWidthAdaptive, Center)                    \
    X(CustomWidthAdaptiveTop, CustomWidthAdaptive, Top)                 \
    X(CustomWidthAdaptiveTopLeft, CustomWidthAdaptive, TopLeft)         \
    X(CustomWidthAdaptiveTopRight, CustomWidthAdaptive, TopRight)       \
    X(CustomWidthAdaptiveCentre, CustomWidthAdaptive, Center)           \
    X(CustomWidthAdaptiveBottom, CustomWidthAdaptive, Bottom)           \
    X(CustomWidthAdaptiveBottomLeft, CustomWidthAdaptive, BottomLeft)   \
    X(CustomWidthAdaptiveBottomRight, CustomWidthAdaptive, BottomRight) \
    X(SmartBottom, Smart, Bottom)                                       \
    X(SmartTop, Smart, Top)

// The public show operation of each slot (the width-500 centre slot has none).
#define DS_BANNER_SHOWS(X)                                                           \
    X(showAdMobBannerTop, Top)                                                       \
    X(showAdMobBannerBottom, Bottom)                                                 \
    X(showAdMobBannerTopLeft, TopLeft)                                               \
    X(showAdMobBannerTopRight, TopRight)                                             \
    X(showAdMobBannerBottomLeft, BottomLeft)                                         \
    X(showAdMobBannerBottomRight, BottomRight)                                       \
    X(showAdMobBannerCenter, Center)                                                 \
    X(showAdMobRectangleBannerTop, RectangleTop)                                     \
    X(showAdMobRectangleBannerBottom, RectangleBottom)                               \
    X(showAdMobRectangleBannerTopLeft, RectangleTopLeft)                             \
    X(showAdMobRectangleBannerTopRight, RectangleTopRight)                           \
    X(showAdMobRectangleBannerBottomLeft, RectangleBottomLeft)                       \
    X(showAdMobRectangleBannerBottomRight, RectangleBottomRight)                     \
    X(showAdMobRectangleBannerCenter, RectangleCenter)                               \
    X(showAdmobAdpativeBannerTop, FullAdaptiveTop)                                   \
    X(showAdmobAdpativeBannerBottom, FullAdaptiveBottom)                             \
    X(showAdmobAdpativeBannerCenter, FullAdaptiveCentre)                             \
    X(showAdmobAdpativeBannerTopCustomWidth, CustomWidthAdaptiveTop)                 \
    X(showAdmobAdpativeBannerTopLeftCustomWidth, CustomWidthAdaptiveTopLeft)         \
    X(showAdmobAdpativeBannerTopRightCustomWidth, CustomWidthAdaptiveTopRight)       \
    X(showAdmobAdpativeBannerBottomLeftCustomWidth, CustomWidthAdaptiveBottomLeft)   \
    X(showAdmobAdpativeBannerBottomRightCustomWidth, CustomWidthAdaptiveBottomRight) \
    X(showAdmobAdpativeBannerBottomCustomWidth, CustomWidthAdaptiveBottom)           \
    X(showAdmobSmartBannerTop, SmartTop)                                             \
    X(showAdmobSmartBannerBottom, SmartBottom)

// The position hide operations.
#define DS_BANNER_HIDES(X)                     \
    X(hideAdmobTopBanner, Top)                 \
    X(hideAdmobBottomBanner, Bottom)           \
    X(hideAdmobTopLeftBanner, TopLeft)         \
    X(hideAdmobTopRightBanner, TopRight)       \
    X(hideAdmobBottomLeftBanner, BottomLeft)   \
    X(hideAdmobBottomRightBanner, BottomRight) \
    X(hideAdmobCenterBanner, Center)

class AdsManager : public Component {
  public:
    DS_COMPONENT(AdsManager)

    /// The live manager: the first one that woke.
    static inline SceneSingleton<AdsManager> instance;

    // The ad network's published test identifiers.
    static constexpr const char* kTestBannerId = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* kTestInterstitialId = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* kTestRewardedInterstitialId =
        "ca-app-pub-3940256099942544/5354046379";
    static constexpr const char* kTestRewardedId = "ca-app-pub-3940256099942544/5224354917";
    /// Fills an empty appOpenAdID.
    static constexpr const char* kFallbackAppOpenId = "ca-app-pub-3940256099942544/3419835294";
    /// Used for the app-open ad in test mode.
    static constexpr const char* kTestAppOpenId = "ca-app-pub-3940256099942544/9257395921";

    // ---- designer-set -------------------------------------------------------------------
    bool StopShowingAdsOnLowEndDevices = false;
    bool ShowTestAds = false;
    bool showAppOpenAd = false;
    std::vector<std::string> admobBannerIds;
    std::vector<std::string> admobInterstitialIds;
    std::string admobRewardedVideoID;
    std::string admobRewardedInterstitialID;
    std::string appOpenAdID;

    // ---- state --------------------------------------------------------------------------
    int minRamSize = 0;   ///< MB; 2048 from waking on
    float deviceRam = 0;  ///< MB, read when waking
    std::shared_ptr<adnet::AppOpenAd> thisAppOpenAd;
    bool isShowingAppOpenAd = false;
    bool isAdAlreadyShowing = false;
    bool wentToBackground = false;
    int bannerInc = 0;

#define DS_SLOT_FIELDS(name, size, pos)                  \
    std::shared_ptr<adnet::BannerView> bannerView##name; \
    bool bannerView##name##Loaded = false;               \
    bool bannerView##name##Showing = false;
    DS_BANNER_SLOTS(DS_SLOT_FIELDS)
#undef DS_SLOT_FIELDS

    std::shared_ptr<adnet::InterstitialAd> interstitialAd0;
    std::shared_ptr<adnet::InterstitialAd> interstitialAd1;
    std::shared_ptr<adnet::InterstitialAd> interstitialAd2;
    std::shared_ptr<adnet::InterstitialAd> interstitialAd3;
    std::shared_ptr<adnet::InterstitialAd> interstitialAd4;
    std::shared_ptr<adnet::RewardedAd> videoAD;
    std::shared_ptr<adnet::RewardedInterstitialAd> rewardedInterstitialAD;

    AdsManager();
    ~AdsManager() override;

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    // Operations its own delayed calls name (buttons and tests may call them too).
    DS_NAME(DelayInAppOpen);
    DS_NAME(LoadVideoAD);
    static constexpr std::string_view kLoadRewardedInterstitial = "loadAdmobRewardedInterstitial";

    /// Closed when low-end devices are switched off and this one has less than minRamSize.
    bool LowMemoryGateClosed() const;

    // ---- lifecycle and app-open ad --------------------------------------------------------
    void InitializeAdmob();
    void LoadAppOpenAd();
    void ShowAdmobAppOpenAd();

    // ---- banners ----------------------------------------------------------------------------
#define DS_SHOW_DECL(op, slot) void op();
    DS_BANNER_SHOWS(DS_SHOW_DECL)
#undef DS_SHOW_DECL
#define DS_HIDE_DECL(op, pos) void op();
    DS_BANNER_HIDES(DS_HIDE_DECL)
#undef DS_HIDE_DECL
    void hideAllAdmobBanners();

    // ---- interstitials ----------------------------------------------------------------------
    void showAdmobInterstitial();

    // ---- rewarded ads: each variant's reward goes down a route of ads/rewards.h -----------
    void ShowAdmobRewardedVideoAd();         ///< reward: the Level route (UnlockByAd)
    void FOR_LEVELS_VIDEOADD1();             ///< reward: the Level1 route (UnlockByAd)
    void For_videomodeadpanel();             ///< reward: the Mainmanu route (UnlockByAd)
    void ShowAdmobRewardedVideoAd_Garage();  ///< reward: the Garage route (BUY_ADD)
    void ShowAdmobRewardedVideoAd_SKIP();    ///< reward: the log line "//todo//" only
    bool CheckIfAdmobRewardedVideoIsReady();
    bool checkIfAdmobRewardedInterstitialIsLoaded();
    void ShowAdmobRewardedInterstitial();
    bool CheckIfAdmobRewardVideoRewardInterIsLoaded();
    void ShowAdmobRewardVideoRewardInter();

    enum BannerSlot {
#define DS_SLOT_ENUM(name, size, pos) kSlot##name,
        DS_BANNER_SLOTS(DS_SLOT_ENUM)
#undef DS_SLOT_ENUM
            kBannerSlotCount
    };

  private:
    enum class BannerSize { Standard, Rectangle, FullWidthAdaptive, CustomWidthAdaptive, Smart };
    struct SlotDef {
        std::shared_ptr<adnet::BannerView> AdsManager::*view;
        bool AdsManager::*loaded;
        bool AdsManager::*showing;
        BannerSize size;
        adnet::AdPosition position;
    };
    static const SlotDef kSlots[kBannerSlotCount];

    adnet::AdNetwork& net();
    void LoadNextScene();
    template <class F>
    auto Guard(F f);

    // boot and app-open
    void checkForAdIds();
    void OnInitializationComp();
    adnet::AdRequest CreateAdRequest();
    void DelayInAppOpen();
    void RegisterAppOpenEventHandlers(const std::shared_ptr<adnet::AppOpenAd>& ad);
    void HideBannersForAppOpenAd();
    void ShowBannersForAppOpenAd();

    // banners
    void ShowSlot(BannerSlot s);
    void HidePosition(adnet::AdPosition p);
    std::shared_ptr<adnet::BannerView> showAdmobBanner(std::shared_ptr<adnet::BannerView> current,
                                                       BannerSize size, adnet::AdPosition position);
    void ListenToAdEvents(const std::shared_ptr<adnet::BannerView>& banner);
    void changeBannerBools(const adnet::BannerView* banner, bool state);

    // interstitials: slot k's loader runs as the delayed call "loadAdMobInterstital<k>"
    void tryToLoadAllInterstitials();
    std::shared_ptr<adnet::InterstitialAd>& InterstitialSlot(int k);
    void loadAdMobInterstital(int k);
    void loadInterstitialAdCustom(int k, const std::string& unit);
    void RegisterInterEvents(int k, const std::shared_ptr<adnet::InterstitialAd>& ad);
    bool showAdmobInter(int k);

    // rewarded
    void LoadVideoAD();
    void RegisterRewardedVideoEventHandlers(const std::shared_ptr<adnet::RewardedAd>& ad);
    void loadAdmobRewardedInterstitial();
    void RegisterRewardedInterEventHandlers(
        const std::shared_ptr<adnet::RewardedInterstitialAd>& ad);
    bool RewardedVideoReady() const;
    void ShowRewardedVideo(void (*grant)(Engine&));

    adnet::AdNetwork* net_ = nullptr;
    // Callbacks hold a weak reference to this, so none reaches a destroyed manager.
    std::shared_ptr<int> alive_;
};

}  // namespace ds
