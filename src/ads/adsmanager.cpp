/*
 * Runs the game's banner, interstitial, rewarded and app-open ads through the engine's ad network.
 * Awake reads the device memory and finds the network, InitializeAdmob then fills blank ad ids and
 * starts it, and its answer schedules the first loads and moves on to the next scene. Load answers
 * arrive in guarded callbacks that store the ad in its slot and attach its handlers, and closing a
 * full-screen ad requests a replacement. The full-screen kinds share wentToBackground and
 * isAdAlreadyShowing, which decide whether a return to the app may bring up the app-open ad. A
 * memory gate, tested before ads are loaded or shown, keeps small devices free of them.
 */
#include "ads/adsmanager.h"

#include "ads/rewards.h"
#include "core/engine.h"
#include "core/log.h"
#include "platform/adnet/sim.h"

namespace ds {

using adnet::AdPosition;

namespace {
// The interstitial slots' loaders, by the names their delayed calls use.
const char* const kLoaders[5] = {"loadAdMobInterstital0", "loadAdMobInterstital1",
                                 "loadAdMobInterstital2", "loadAdMobInterstital3",
                                 "loadAdMobInterstital4"};
}  // namespace

// Each row ties a banner's view, loaded flag and showing flag, as member pointers, to its size and
// position, so the banner code can loop over slots instead of naming fields. ShowSlot indexes this
// table by BannerSlot, so the row order has to match that enum.
const AdsManager::SlotDef AdsManager::kSlots[kBannerSlotCount] = {
#define DS_SLOT_DEF(name, size, pos)                                       \
    {&AdsManager::bannerView##name, &AdsManager::bannerView##name##Loaded, \
     &AdsManager::bannerView##name##Showing, BannerSize::size, AdPosition::pos},
    DS_BANNER_SLOTS(DS_SLOT_DEF)
#undef DS_SLOT_DEF
};

// Only the lifetime of alive_ matters, not the number in it: Guard hands out weak references to
// it.
AdsManager::AdsManager() : alive_(std::make_shared<int>(0)) {}
AdsManager::~AdsManager() = default;

// Wraps a callback so that it does nothing once alive_ is gone. The network may answer after the
// manager is destroyed, when the captured this would dangle. The reference is weak so that a
// pending callback does not itself keep the token alive. A callback wrapped after OnDestroy never
// runs, because its weak pointer starts out expired.
template <class F>
auto AdsManager::Guard(F f) {
    return [alive = std::weak_ptr<int>(alive_), f = std::move(f)](auto&&... args) {
        if (alive.lock()) f(std::forward<decltype(args)>(args)...);
    };
}

adnet::AdNetwork& AdsManager::net() {
    if (!net_) net_ = &adnet::Ads(engine());
    return *net_;
}

void AdsManager::LoadNextScene() {
    engine().LoadSceneAsync(engine().activeSceneIndex() + 1);
}

// The comparison is strict: with the 2048 set in Awake, a device reporting 2048 MB still gets ads
// and one reporting 2047 does not. With the switch off the gate is open whatever the memory.
bool AdsManager::LowMemoryGateClosed() const {
    return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

// ---- waking ---------------------------------------------------------------------------------

void AdsManager::Awake() {
    if (instance && instance != this) {
        // A second boot scene: the first manager stays in charge. This one goes now, and is
        // switched off until then, so no background or return reaches two managers.
        SetEnabled(false);
        engine().Destroy(&gameObject());
    } else {
        instance.Claim(this);
    }
    // Both sides of the gate's comparison are set here, so the gate means nothing before Awake has
    // run. minRamSize is not among the Fields, and a value given to it earlier is overwritten.
    minRamSize = 2048;
    deviceRam = static_cast<float>(engine().device().memoryMB);
    engine().DontDestroyOnLoad(&gameObject());
    // Found (or installed) now, outside the frame's platform phase, whose systems must not
    // change while it walks them.
    net();
}

// Expires the guarded callbacks at once, without waiting for the destructor.
void AdsManager::OnDestroy() {
    alive_.reset();
}

void AdsManager::Fields(FieldVisitor& v) {
    Field(v, "StopShowingAdsOnLowEndDevices", StopShowingAdsOnLowEndDevices);
    Field(v, "ShowTestAds", ShowTestAds);
    Field(v, "showAppOpenAd", showAppOpenAd);
    Field(v, "admobBannerIds", admobBannerIds);
    Field(v, "admobInterstitialIds", admobInterstitialIds);
    Field(v, "admobRewardedVideoID", admobRewardedVideoID);
    Field(v, "admobRewardedInterstitialID", admobRewardedInterstitialID);
    Field(v, "appOpenAdID", appOpenAdID);
}

// The delayed calls are registered under the same constants that Invoke and CancelInvoke use, so a
// name has to change in one place only.
void AdsManager::Operations(OperationTable& t) {
    t.Add("InitializeAdmob", [this] { InitializeAdmob(); });
    t.Add("LoadAppOpenAd", [this] { LoadAppOpenAd(); });
    t.Add("ShowAdmobAppOpenAd", [this] { ShowAdmobAppOpenAd(); });
// The banner lists pair each method with a slot or position; only the method name is needed here,
// so arg goes unused.
#define DS_OP(op, arg) t.Add(#op, [this] { op(); });
    DS_BANNER_SHOWS(DS_OP)
    DS_BANNER_HIDES(DS_OP)
#undef DS_OP
    t.Add("hideAllAdmobBanners", [this] { hideAllAdmobBanners(); });
    t.Add("showAdmobInterstitial", [this] { showAdmobInterstitial(); });
    t.Add("ShowAdmobRewardedVideoAd", [this] { ShowAdmobRewardedVideoAd(); });
    t.Add("FOR_LEVELS_VIDEOADD1", [this] { FOR_LEVELS_VIDEOADD1(); });
    t.Add("For_videomodeadpanel", [this] { For_videomodeadpanel(); });
    t.Add("ShowAdmobRewardedVideoAd_Garage", [this] { ShowAdmobRewardedVideoAd_Garage(); });
    t.Add("ShowAdmobRewardedVideoAd_SKIP", [this] { ShowAdmobRewardedVideoAd_SKIP(); });
    t.Add("ShowAdmobRewardedInterstitial", [this] { ShowAdmobRewardedInterstitial(); });
    t.Add("ShowAdmobRewardVideoRewardInter", [this] { ShowAdmobRewardVideoRewardInter(); });
    // Delayed calls by name.
    t.Add(kDelayInAppOpen, &AdsManager::DelayInAppOpen);
    // k is captured by value, so each of the five names stays bound to its own slot.
    for (int k = 0; k < 5; ++k) t.Add(kLoaders[k], [this, k] { loadAdMobInterstital(k); });
    t.Add(kLoadVideoAD, &AdsManager::LoadVideoAD);
    t.Add(kLoadRewardedInterstitial, &AdsManager::loadAdmobRewardedInterstitial);
}

// ---- boot -----------------------------------------------------------------------------------

void AdsManager::InitializeAdmob() {
    // A gated device goes straight to the next scene and never starts the network. Otherwise the
    // scene change waits for the network's answer in OnInitializationComp.
    if (LowMemoryGateClosed()) {
        LoadNextScene();
        return;
    }
    checkForAdIds();
    net().Initialize(Guard([this](const adnet::InitializationStatus&) { OnInitializationComp(); }));
}

// Has to run before the first loads, which read these ids. Blank entries are replaced but none are
// added: interstitial ids {"", "a"} become {test id, "a"}, and slots 2 to 4 still have no id.
void AdsManager::checkForAdIds() {
    // Only entry 0 of the banner list is examined; an empty list stays empty.
    if (!admobBannerIds.empty() && admobBannerIds[0].empty()) admobBannerIds[0] = kTestBannerId;
    for (std::string& id : admobInterstitialIds)
        if (id.empty()) id = kTestInterstitialId;
    if (admobRewardedInterstitialID.empty())
        admobRewardedInterstitialID = kTestRewardedInterstitialId;
    if (admobRewardedVideoID.empty()) admobRewardedVideoID = kTestRewardedId;
    if (appOpenAdID.empty()) appOpenAdID = kFallbackAppOpenId;
}

// The loads are spread out: app-open at once, interstitials from 0.5 to 2.5 seconds, the rewarded
// ad at 5 and the rewarded interstitial at 6. The delays run on past the scene change below
// because Awake keeps this object across loads. The status passed by the network is not looked at,
// so boot continues whatever it says.
void AdsManager::OnInitializationComp() {
    Invoke(kLoadVideoAD, 5);
    tryToLoadAllInterstitials();
    Invoke(kLoadRewardedInterstitial, 6);
    if (showAppOpenAd) LoadAppOpenAd();
    LoadNextScene();
}

adnet::AdRequest AdsManager::CreateAdRequest() {
    return net().CreateRequest();
}

// ---- app-open ad and the return from the background ------------------------------------------

void AdsManager::LoadAppOpenAd() {
    if (LowMemoryGateClosed()) return;
    // The old ad is given up before the new one is requested, so the slot is null until the answer
    // comes, and stays null if the load fails.
    if (thisAppOpenAd) {
        thisAppOpenAd->Destroy();
        thisAppOpenAd = nullptr;
    }
    const std::string unit = ShowTestAds ? kTestAppOpenId : appOpenAdID;
    net().LoadAppOpen(
        unit, CreateAdRequest(),
        Guard([this](std::shared_ptr<adnet::AppOpenAd> ad, std::optional<adnet::AdError> error) {
            // An ad that arrives together with an error counts as a failure.
            if (ad && !error) {
                thisAppOpenAd = ad;
                RegisterAppOpenEventHandlers(ad);
                return;
            }
            Log::Error("app open ad failed to load an ad with error : {}",
                       error ? error->ToString() : std::string("no ad"));
        }));
}

void AdsManager::RegisterAppOpenEventHandlers(const std::shared_ptr<adnet::AppOpenAd>& ad) {
    // Set by the impression and not by the call to Show; ShowAdmobAppOpenAd tests it so as not to
    // show a second ad over this one.
    ad->OnAdImpressionRecorded = Guard([this] { isShowingAppOpenAd = true; });
    ad->OnAdFullScreenContentClosed = Guard([this] {
        // Clearing this makes a DelayInAppOpen that is still pending do nothing, so closing one ad
        // does not bring up another.
        wentToBackground = false;
        thisAppOpenAd = nullptr;
        isShowingAppOpenAd = false;
        LoadAppOpenAd();
        ShowBannersForAppOpenAd();
    });
    // Nothing is reloaded here. The slot is empty, so the next ShowAdmobAppOpenAd requests a new
    // ad.
    ad->OnAdFullScreenContentFailed = Guard([this](const adnet::AdError&) {
        thisAppOpenAd = nullptr;
        isShowingAppOpenAd = false;
        ShowBannersForAppOpenAd();
    });
}

void AdsManager::OnApplicationPause(bool paused) {
    if (paused) {
        wentToBackground = true;
        return;
    }
    // Cancelling first leaves one pending check however often the app is paused and resumed. The
    // 0.15 second wait lets the close handler of a full-screen ad clear wentToBackground before
    // DelayInAppOpen reads it.
    CancelInvoke(kDelayInAppOpen);
    Invoke(kDelayInAppOpen, 0.15);
}

void AdsManager::DelayInAppOpen() {
    if (wentToBackground && showAppOpenAd && !isAdAlreadyShowing) ShowAdmobAppOpenAd();
}

void AdsManager::ShowAdmobAppOpenAd() {
    if (LowMemoryGateClosed()) return;
    // Without a usable ad this starts a load, and the test below shows it only if the load has
    // answered by then. Otherwise nothing is shown now, and the loaded ad waits for a later call.
    if (!thisAppOpenAd || !thisAppOpenAd->CanShowAd()) LoadAppOpenAd();
    if (thisAppOpenAd && thisAppOpenAd->CanShowAd() && !isShowingAppOpenAd) {
        thisAppOpenAd->Show();
        HideBannersForAppOpenAd();
    }
}

// Hides the views but leaves their showing flags set, since those flags tell
// ShowBannersForAppOpenAd which banners to bring back.
void AdsManager::HideBannersForAppOpenAd() {
    if (LowMemoryGateClosed()) return;
    for (const SlotDef& s : kSlots)
        if (auto& view = this->*s.view; view && this->*s.showing) view->Hide();
}

// A banner hidden through HidePosition while the ad was up has lost its showing flag, so it stays
// hidden.
void AdsManager::ShowBannersForAppOpenAd() {
    if (LowMemoryGateClosed()) return;
    for (const SlotDef& s : kSlots)
        if (auto& view = this->*s.view; view && this->*s.showing) view->Show();
}

// ---- banners --------------------------------------------------------------------------------

#define DS_SHOW_DEF(op, slot)  \
    void AdsManager::op() {    \
        ShowSlot(kSlot##slot); \
    }
// Each list entry becomes a method. A show method addresses one slot, while a hide method
// addresses a position and so reaches every slot placed there.
DS_BANNER_SHOWS(DS_SHOW_DEF)
#undef DS_SHOW_DEF
#define DS_HIDE_DEF(op, pos)           \
    void AdsManager::op() {            \
        HidePosition(AdPosition::pos); \
    }
DS_BANNER_HIDES(DS_HIDE_DEF)
#undef DS_HIDE_DEF

void AdsManager::hideAllAdmobBanners() {
    hideAdmobTopBanner();
    hideAdmobBottomBanner();
    hideAdmobBottomLeftBanner();
    hideAdmobBottomRightBanner();
    hideAdmobCenterBanner();
    hideAdmobTopLeftBanner();
    hideAdmobTopRightBanner();
}

// Until a load has succeeded, each call replaces the slot's view with a newly requested one, and
// changeBannerBools sets the flags when the answer comes. After that the same view is shown again
// without a new request.
void AdsManager::ShowSlot(BannerSlot slot) {
    if (LowMemoryGateClosed()) return;
    const SlotDef& s = kSlots[slot];
    auto& view = this->*s.view;
    if (!(this->*s.loaded)) {
        view = showAdmobBanner(view, s.size, s.position);
    } else if (view) {
        view->Show();
        this->*s.showing = true;
    }
}

// There is no memory gate here, so hiding always works. The loaded flag is left alone, which lets
// the next ShowSlot reuse the view.
void AdsManager::HidePosition(AdPosition p) {
    for (const SlotDef& s : kSlots) {
        if (s.position != p) continue;
        if (auto& view = this->*s.view) view->Hide();
        this->*s.showing = false;
    }
}

// Destroys the slot's current view and returns its successor, which the caller must store:
// changeBannerBools finds a banner's slot by comparing pointers.
std::shared_ptr<adnet::BannerView> AdsManager::showAdmobBanner(
    std::shared_ptr<adnet::BannerView> current, BannerSize size, AdPosition position) {
    if (LowMemoryGateClosed()) return nullptr;
    if (current) current->Destroy();

    std::string unit = kTestBannerId;
    if (!ShowTestAds) {
        // One rotating index serves every slot; empty entries and a short list fall back.
        const int n = static_cast<int>(admobBannerIds.size());
        // With ids {"a", "", "c"} and the index at 0, successive banners get a, the test id, c,
        // then a again. An empty list gives the test id each time and the index returns to 0. Test
        // ads do not advance the index.
        if (bannerInc < n && !admobBannerIds[static_cast<std::size_t>(bannerInc)].empty())
            unit = admobBannerIds[static_cast<std::size_t>(bannerInc)];
        if (++bannerInc >= n) bannerInc = 0;
    }

    adnet::AdSize adSize = adnet::AdSize::Banner();
    // Standard keeps the size set above. The two adaptive kinds differ only in width, full or 500.
    switch (size) {
        case BannerSize::Standard:
            break;
        case BannerSize::Rectangle:
            adSize = adnet::AdSize::MediumRectangle();
            break;
        case BannerSize::FullWidthAdaptive:
            adSize = adnet::AdSize::CurrentOrientationAnchoredAdaptive(adnet::AdSize::FullWidth);
            break;
        case BannerSize::CustomWidthAdaptive:
            adSize = adnet::AdSize::CurrentOrientationAnchoredAdaptive(500);
            break;
        case BannerSize::Smart:
            adSize = adnet::AdSize::SmartBanner();
            break;
    }
    std::shared_ptr<adnet::BannerView> banner = net().CreateBanner(unit, adSize, position);
    banner->LoadAd(CreateAdRequest());
    ListenToAdEvents(banner);
    return banner;
}

void AdsManager::ListenToAdEvents(const std::shared_ptr<adnet::BannerView>& banner) {
    // The handlers are stored in the banner itself, so a strong reference here would form a cycle
    // and the banner would never be freed.
    std::weak_ptr<adnet::BannerView> w = banner;
    banner->OnBannerAdLoaded = Guard([this, w] { changeBannerBools(w.lock().get(), true); });
    banner->OnBannerAdLoadFailed =
        Guard([this, w](const adnet::AdError&) { changeBannerBools(w.lock().get(), false); });
}

void AdsManager::changeBannerBools(const adnet::BannerView* banner, bool state) {
    // A banner that its slot has replaced since is in no slot: its late news changes nothing.
    if (!banner) return;
    for (const SlotDef& s : kSlots)
        if ((this->*s.view).get() == banner) {
            // A successful load counts as showing too. A failed one clears both flags, which makes
            // the next ShowSlot build a new banner.
            this->*s.loaded = state;
            this->*s.showing = state;
            return;
        }
}

// ---- interstitials --------------------------------------------------------------------------

void AdsManager::tryToLoadAllInterstitials() {
    // Each sweep adds five delayed loads, half a second apart; earlier ones still pending all
    // run too.
    for (int k = 0; k < 5; ++k) Invoke(kLoaders[k], 0.5 * (k + 1));
}

// Returns a reference so that callers can replace the ad in place. k is not checked and must be 0
// to 4.
std::shared_ptr<adnet::InterstitialAd>& AdsManager::InterstitialSlot(int k) {
    static constexpr std::shared_ptr<adnet::InterstitialAd> AdsManager::*kFields[5] = {
        &AdsManager::interstitialAd0, &AdsManager::interstitialAd1, &AdsManager::interstitialAd2,
        &AdsManager::interstitialAd3, &AdsManager::interstitialAd4};
    return this->*kFields[k];
}

void AdsManager::loadAdMobInterstital(int k) {
    if (LowMemoryGateClosed()) return;
    auto& slot = InterstitialSlot(k);
    // The slot is emptied even if its ad was still unused. While it is null, showAdmobInter passes
    // over it.
    if (slot) {
        slot->Destroy();
        slot = nullptr;
    }
    if (ShowTestAds) {
        loadInterstitialAdCustom(k, kTestInterstitialId);
        return;
    }
    // Slot k uses id k: with three ids, slots 0 to 2 load and slots 3 and 4 stay empty.
    if (static_cast<int>(admobInterstitialIds.size()) > k)
        loadInterstitialAdCustom(k, admobInterstitialIds[static_cast<std::size_t>(k)]);
}

void AdsManager::loadInterstitialAdCustom(int k, const std::string& unit) {
    net().LoadInterstitial(unit, CreateAdRequest(),
                           Guard([this, k](std::shared_ptr<adnet::InterstitialAd> ad,
                                           std::optional<adnet::AdError> error) {
                               // A failed load leaves the slot null and is not retried here; the
                               // next sweep tries it again.
                               if (!ad || error) return;
                               InterstitialSlot(k) = ad;
                               RegisterInterEvents(k, ad);
                           }));
}

void AdsManager::RegisterInterEvents(int k, const std::shared_ptr<adnet::InterstitialAd>& ad) {
    // From this impression until the close handler runs, DelayInAppOpen will not put an app-open
    // ad on top.
    ad->OnAdImpressionRecorded = Guard([this] { isAdAlreadyShowing = true; });
    ad->OnAdFullScreenContentClosed = Guard([this, k] {
        wentToBackground = false;
        loadAdMobInterstital(k);
        isAdAlreadyShowing = false;
    });
}

// Returns whether an ad was shown, which tells showAdmobInterstitial to stop looking. A successful
// show also starts a sweep that reloads all five slots.
bool AdsManager::showAdmobInter(int k) {
    auto& slot = InterstitialSlot(k);
    if (!slot || !slot->CanShowAd()) return false;
    slot->Show();
    tryToLoadAllInterstitials();
    return true;
}

void AdsManager::showAdmobInterstitial() {
    if (LowMemoryGateClosed()) return;
    // The lowest ready slot wins. If none is ready the player sees no ad, and the sweep below
    // prepares for a later call.
    for (int k = 0; k < 5; ++k)
        if (showAdmobInter(k)) return;
    tryToLoadAllInterstitials();
    Log::Info("fff");
}

// ---- rewarded ad and rewarded interstitial ---------------------------------------------------

namespace {

// The grant functions need only the engine and no manager state, so ShowRewardedVideo can take
// them as plain function pointers.
void GrantLevel(Engine& e) {
    GrantReward(e, RewardRoute::Level);
}
void GrantLevel1(Engine& e) {
    GrantReward(e, RewardRoute::Level1);
}
void GrantMode(Engine& e) {
    GrantReward(e, RewardRoute::Mainmanu);
}
void GrantVehicle(Engine& e) {
    GrantReward(e, RewardRoute::Garage);
}
void GrantSkip(Engine&) {
    Log::Info("//todo//");
}

}  // namespace

void AdsManager::LoadVideoAD() {
    if (LowMemoryGateClosed()) return;
    // As with the other kinds, the old ad goes first, so RewardedVideoReady is false until a new
    // one arrives.
    if (videoAD) {
        videoAD->Destroy();
        videoAD = nullptr;
    }
    const std::string unit = ShowTestAds ? kTestRewardedId : admobRewardedVideoID;
    net().LoadRewarded(
        unit, CreateAdRequest(),
        Guard([this](std::shared_ptr<adnet::RewardedAd> ad, std::optional<adnet::AdError> error) {
            if (!ad || error) return;
            videoAD = ad;
            RegisterRewardedVideoEventHandlers(ad);
        }));
}

void AdsManager::RegisterRewardedVideoEventHandlers(const std::shared_ptr<adnet::RewardedAd>& ad) {
    ad->OnAdImpressionRecorded = Guard([this] { isAdAlreadyShowing = true; });
    // Runs when the ad is closed, whether or not a reward was earned; the reward comes separately,
    // through the callback given to Show.
    ad->OnAdFullScreenContentClosed = Guard([this] {
        wentToBackground = false;
        isAdAlreadyShowing = false;
        LoadVideoAD();
    });
}

bool AdsManager::RewardedVideoReady() const {
    return videoAD && videoAD->CanShowAd();
}

// If no ad is ready this only requests one: nothing is granted and the show is not retried, so the
// player has to ask again. The reward callback is not wrapped in Guard because it uses only the
// engine, so the reward is still paid if the manager has gone meanwhile.
void AdsManager::ShowRewardedVideo(void (*grant)(Engine&)) {
    if (LowMemoryGateClosed()) return;
    if (!RewardedVideoReady()) {
        LoadVideoAD();
        return;
    }
    // The ad network belongs to the engine, so the engine outlives this callback.
    videoAD->Show([grant, &e = engine()](const adnet::Reward&) { grant(e); });
}

// This and the four methods below differ only in the grant function they pass, which decides what
// the player receives.
void AdsManager::ShowAdmobRewardedVideoAd() {
    ShowRewardedVideo(&GrantLevel);
}
void AdsManager::FOR_LEVELS_VIDEOADD1() {
    ShowRewardedVideo(&GrantLevel1);
}
void AdsManager::For_videomodeadpanel() {
    ShowRewardedVideo(&GrantMode);
}
void AdsManager::ShowAdmobRewardedVideoAd_Garage() {
    ShowRewardedVideo(&GrantVehicle);
}
void AdsManager::ShowAdmobRewardedVideoAd_SKIP() {
    ShowRewardedVideo(&GrantSkip);
}

// More than a query: an ad that is held but can no longer be shown is replaced by a new request.
// With no ad at all it just returns false and requests nothing.
bool AdsManager::CheckIfAdmobRewardedVideoIsReady() {
    if (LowMemoryGateClosed() || !videoAD) return false;
    if (videoAD->CanShowAd()) return true;
    LoadVideoAD();
    return false;
}

void AdsManager::loadAdmobRewardedInterstitial() {
    if (LowMemoryGateClosed()) return;
    if (rewardedInterstitialAD) {
        rewardedInterstitialAD->Destroy();
        rewardedInterstitialAD = nullptr;
    }
    const std::string unit =
        ShowTestAds ? kTestRewardedInterstitialId : admobRewardedInterstitialID;
    net().LoadRewardedInterstitial(unit, CreateAdRequest(),
                                   Guard([this](std::shared_ptr<adnet::RewardedInterstitialAd> ad,
                                                std::optional<adnet::AdError> error) {
                                       if (!ad || error) return;
                                       rewardedInterstitialAD = ad;
                                       RegisterRewardedInterEventHandlers(ad);
                                   }));
}

void AdsManager::RegisterRewardedInterEventHandlers(
    const std::shared_ptr<adnet::RewardedInterstitialAd>& ad) {
    ad->OnAdImpressionRecorded = Guard([this] { isAdAlreadyShowing = true; });
    ad->OnAdFullScreenContentClosed = Guard([this] {
        wentToBackground = false;
        isAdAlreadyShowing = false;
        loadAdmobRewardedInterstitial();
    });
}

// A plain query that never starts a load, so it can be called freely.
bool AdsManager::checkIfAdmobRewardedInterstitialIsLoaded() {
    if (LowMemoryGateClosed()) return false;
    return rewardedInterstitialAD && rewardedInterstitialAD->CanShowAd();
}

void AdsManager::ShowAdmobRewardedInterstitial() {
    if (LowMemoryGateClosed()) return;
    // A ready rewarded interstitial is kept, not shown: no reward is routed for this kind.
    if (!checkIfAdmobRewardedInterstitialIsLoaded()) loadAdmobRewardedInterstitial();
}

// Unlike CheckIfAdmobRewardedVideoIsReady, this requests nothing when the answer is no.
bool AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded() {
    if (LowMemoryGateClosed()) return false;
    if (RewardedVideoReady()) return true;
    return checkIfAdmobRewardedInterstitialIsLoaded();
}

void AdsManager::ShowAdmobRewardVideoRewardInter() {
    if (LowMemoryGateClosed()) return;
    // The rewarded video comes first, and through this route it pays the level reward.
    if (RewardedVideoReady()) {
        ShowAdmobRewardedVideoAd();
    } else if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        // With a ready ad this call changes nothing, so the useful step is the load after it,
        // which lets a later call take the first branch.
        ShowAdmobRewardedInterstitial();
        LoadVideoAD();
    } else {
        // With neither kind ready both are requested, the rewarded interstitial one second after
        // the video.
        LoadVideoAD();
        Invoke(kLoadRewardedInterstitial, 1);
    }
}

}  // namespace ds
