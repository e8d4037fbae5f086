/*
 * Lets the player browse vehicles, buy them with points or unlock them by an ad. The static
 * CarIndex says which vehicle every step works on, and the saved preferences say which are owned.
 * Browsing moves CarIndex and then redraws the purchase controls from it. Both ways of unlocking
 * write the ownership key first and then switch the controls to the owned state.
 */
#include "garage/garage.h"

#include <fmt/format.h>

#include "ads/adsmanager.h"
#include "ads/rewards.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

namespace {
// Vehicle 0 is left out because it is owned from the start and has no key. What passes is 1 to 3,
// which is also a valid index into kPrice.
bool Purchasable(int v) {
    return v >= 1 && v < Garage::kVehicles;
}
void SetLabel(const Ref<Text>& t, std::string_view s) {
    if (Text* p = t.get()) p->SetText(std::string(s));
}
}  // namespace

void Garage::Start() {
    instance.Claim(this);
    SetRewardRoute(engine(), RewardRoute::Garage, instance, &Garage::BUY_ADD,
                   &Garage::SaveVehicleUnlock);
    // CarIndex outlives scene changes, so the controls must be set for whichever vehicle was
    // chosen last, not for vehicle 0.
    SelectCar();
}

// The balance is read again each frame, so a purchase shows without BuyMethod touching this label.
void Garage::Update() {
    if (TotalCoins)
        TotalCoins->SetText(std::to_string(engine().prefs().GetInt(keys::TotalScore, 0)));
}

void Garage::Fields(FieldVisitor& v) {
    Field(v, "busprice", busprice, kRequired);
    Field(v, "TotalCoins", TotalCoins, kRequired);
    Field(v, "playerprice", playerprice);
    Field(v, "cameras", cameras, kRequired);
    Field(v, "SelectBtn", SelectBtn, kRequired);
    Field(v, "Buy", Buy, kRequired);
    Field(v, "NoCoinsPanel", NoCoinsPanel, kRequired);
    Field(v, "nxtbtn", nxtbtn);
    Field(v, "prebtn", prebtn);
    Field(v, "maincam", maincam, kRequired);
    Field(v, "CamAnim", CamAnim, kRequired);
    Field(v, "GarageBackCam", GarageBackCam, kRequired);
    Field(v, "unlockAD", unlockAD, kRequired);
    Field(v, "Music", Music, kRequired);
    Field(v, "MusicBg", MusicBg, kRequired);
}

void Garage::Operations(OperationTable& t) {
    t.Add("Nextvehicle", &Garage::Nextvehicle);
    t.Add("Previousvehicle", &Garage::Previousvehicle);
    t.Add("SelectCar", &Garage::SelectCar);
    t.Add("BuyMethod", &Garage::BuyMethod);
    t.Add("Video_AD", &Garage::Video_AD);
    t.Add("BUY_ADD", &Garage::BUY_ADD);
    t.Add("GarageBack", &Garage::GarageBack);
    t.Add("Animplay", &Garage::Animplay);
}

// Browse uses views 0 to 7 and PlayClip clips 0 to 4, so shorter lists are reported. Longer ones
// pass.
void Garage::Validate(ValidationContext& ctx) const {
    if (cameras.size() < kCameraViews)
        ctx.FieldFault("cameras", fmt::format("has {} entries; the garage needs {} camera views",
                                              cameras.size(), kCameraViews));
    if (MusicBg.size() < kMusicClips)
        ctx.FieldFault("MusicBg", fmt::format("has {} entries; the garage needs {} clips",
                                              MusicBg.size(), kMusicClips));
}

// Ownership needs the key to hold exactly 1; a key not yet saved reads as 0, so locked. Indexes
// outside 0 to 3 give false without a key being read.
bool Garage::Owned(int vehicle) const {
    if (vehicle == 0) return true;
    return Purchasable(vehicle) && engine().prefs().GetInt(keys::Car(vehicle), 0) == 1;
}

void Garage::ShowOwned() {
    SetActive(Buy, false);
    SetActive(unlockAD, false);
    SetLabel(busprice, kOwnedLabel);
    SetActive(SelectBtn, true);
}

void Garage::SelectCar() {
    // Keeps the kPriceLabel lookup below in range; a bad index leaves the controls as they were.
    if (CarIndex < 0 || CarIndex >= kVehicles) return;
    if (Owned(CarIndex)) {
        ShowOwned();
        return;
    }
    SetActive(SelectBtn, false);
    SetActive(Buy, true);
    SetActive(unlockAD, true);
    SetLabel(busprice, kPriceLabel[static_cast<std::size_t>(CarIndex)]);
}

// ---- browsing ------------------------------------------------------------------------------

void Garage::PlayClip(std::size_t clip) {
    // MusicClip is true when music is muted. In that case, or with no source or no such clip,
    // whatever is playing is left alone.
    if (MainmanuStatics::MusicClip || !Music || clip >= MusicBg.size()) return;
    Music->clip = MusicBg[clip];
    Music->Play();
}

void Garage::Browse(int to, std::size_t camera, std::size_t clip) {
    // CarIndex must change before SelectCar, which reads it to choose between the owned and the
    // priced controls.
    CarIndex = to;
    SelectCar();
    Show(At(cameras, static_cast<long long>(camera)));
    PlayClip(clip);
}

// The eight browsing views go off before Browse shows one, so the previous view does not stay on.
// Going forward, the view number is the vehicle being left and the clip belongs to the one arrived
// at: from vehicle 2 to 3 it is view 2 and clip 3.
void Garage::Nextvehicle() {
    for (std::size_t i = 0; i < kCameraViews && i < cameras.size(); ++i)
        SetActive(cameras[i], false);
    switch (CarIndex) {
        case 0:
            Browse(1, 0, 1);
            SetActive(maincam, false);
            break;
        case 1:
            Browse(2, 1, 2);
            break;
        case 2:
            Browse(3, 2, 3);
            break;
        case 3:
            Browse(0, 3, 4);
            break;
        default:
            break;  // an index outside 0..3 stays as it is
    }
}

// Going back uses views 4 to 7, so a vehicle has a separate view for each direction, while its
// clip stays the same. Vehicle 2 is reached by view 1 from vehicle 1 and by view 5 from vehicle 3,
// with clip 2 both times.
void Garage::Previousvehicle() {
    for (std::size_t i = 0; i < kCameraViews && i < cameras.size(); ++i)
        SetActive(cameras[i], false);
    switch (CarIndex) {
        case 0:
            Browse(3, 4, 3);
            break;
        case 3:
            Browse(2, 5, 2);
            break;
        case 2:
            Browse(1, 6, 1);
            break;
        case 1:
            Browse(0, 7, 4);
            break;
        default:
            break;
    }
}

// ---- buying --------------------------------------------------------------------------------

void Garage::BuyMethod() {
    if (!Purchasable(CarIndex)) return;
    const std::size_t v = static_cast<std::size_t>(CarIndex);
    Prefs& p = engine().prefs();
    // A balance equal to the price is enough. With 5000 points, vehicle 1 at 3000 leaves 2000,
    // while vehicle 3 at 7000 opens the panel and changes nothing saved.
    if (p.GetInt(keys::TotalScore, 0) < kPrice[v]) {
        SetActive(NoCoinsPanel, true);
        return;
    }
    p.SetInt(keys::Car(CarIndex), 1);
    p.SetInt(keys::TotalScore, p.GetInt(keys::TotalScore, 0) - kPrice[v]);
    ShowOwned();
}

// Only asks for the ad and unlocks nothing itself; without a live ads manager it does nothing.
void Garage::Video_AD() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowAdmobRewardedVideoAd_Garage();
}

void Garage::BUY_ADD() {
    if (!Purchasable(CarIndex)) return;
    SaveVehicleUnlock(engine().prefs());
    ShowOwned();
}

// Static, and built on the static CarIndex, so it needs no garage object. It repeats the range
// check because the reward route can call it without going through BUY_ADD.
void Garage::SaveVehicleUnlock(Prefs& p) {
    if (Purchasable(CarIndex)) p.SetInt(keys::Car(CarIndex), 1);
}

// ---- leaving -------------------------------------------------------------------------------

void Garage::GarageBack() {
    // Covers the whole list, not just the eight browsing views, so extra cameras go off too.
    for (const Ref<GameObject>& c : cameras) SetActive(c, false);
    PlayClip(0);
    // The camera swap in Animplay waits kBackCamSeconds, 4 seconds, after the views go off.
    Invoke(&Garage::Animplay, kBackCamSeconds);
}

void Garage::Animplay() {
    SetActive(GarageBackCam, false);
    SetActive(CamAnim, true);
}

}  // namespace ds
