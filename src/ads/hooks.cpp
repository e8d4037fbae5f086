/*
 * Ties ads to panel visibility: enabling a panel requests ads from the manager and disabling it
 * hides the banners again. Each call looks the manager up afresh and does nothing without one.
 */
#include "ads/hooks.h"

#include "ads/adsmanager.h"

namespace ds {

// A scene started on its own (not after the boot scene) has no ad manager: no ads then.

void Panel_Ad::OnEnable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    if (check) ads->showAdmobInterstitial();
    if (check_for_rectangle) ads->showAdMobRectangleBannerBottomLeft();
}

void Panel_Ad::OnDisable() {
    // The hide goes by screen position, so it pairs with the rectangle show although its name
    // mentions no size.
    if (AdsManager* ads = AdsManager::instance.get(); ads && check_for_rectangle)
        ads->hideAdmobBottomLeftBanner();
}

void Panel_Ad::Fields(FieldVisitor& v) {
    Field(v, "check", check);
    Field(v, "check_for_rectangle", check_for_rectangle);
}

void Panel_Ad::Operations(OperationTable& t) {
    t.Add("ONLY_inter", [this] { ONLY_inter(); });
}

void Panel_Ad::ONLY_inter() {
    // Ignores the check flag, so a button can request an interstitial on a panel that shows none
    // on opening.
    if (AdsManager* ads = AdsManager::instance.get()) ads->showAdmobInterstitial();
}

void loadingad::OnEnable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    ads->showAdMobRectangleBannerBottomLeft();
    ads->showAdMobBannerTopRight();
    ads->showAdMobBannerTopLeft();
}

void loadingad::OnDisable() {
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return;
    ads->hideAdmobBottomLeftBanner();
    ads->hideAdmobTopRightBanner();
    ads->hideAdmobTopLeftBanner();
}

}  // namespace ds
