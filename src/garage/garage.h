// The garage: browse the four vehicles between fixed camera views, buy locked ones with the
// banked points ("TotalScore") or unlock them by a rewarded ad, and choose the one to drive.
// Its static CarIndex is in core/statics.h.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class AudioSource;
class Prefs;
class Text;

class Garage : public Component, public GarageStatics {
  public:
    DS_COMPONENT(Garage)

    /// The live garage screen, or nullptr.
    static inline SceneSingleton<Garage> instance;

    static constexpr int kVehicles = 4;
    /// Coins each vehicle costs (vehicle 0 is always owned) and its label while locked.
    static constexpr std::array<int, kVehicles> kPrice{0, 3000, 5000, 7000};
    static constexpr std::array<std::string_view, kVehicles> kPriceLabel{"", "3000$", "5000$",
                                                                         "7000$"};
    static constexpr std::string_view kOwnedLabel = "Free Now";
    /// One camera view per browsing move: forward to 1, 2, 3, 0, then backward to 3, 2, 1, 0.
    static constexpr std::size_t kCameraViews = 8;
    /// Clip 0 on leaving, 1 to 3 on arriving at vehicles 1 to 3, 4 on arriving at vehicle 0.
    static constexpr std::size_t kMusicClips = 5;
    static constexpr double kBackCamSeconds = 4;

    // ---- designer-set ---------------------------------------------------------------------
    Ref<Text> busprice;
    Ref<Text> TotalCoins;
    std::vector<int> playerprice;  // not read: the prices are the table above
    std::vector<Ref<GameObject>> cameras;
    Ref<GameObject> SelectBtn;
    Ref<GameObject> Buy;
    Ref<GameObject> NoCoinsPanel;
    Ref<GameObject> nxtbtn;
    Ref<GameObject> prebtn;
    Ref<GameObject> maincam;
    Ref<GameObject> CamAnim;
    Ref<GameObject> GarageBackCam;
    Ref<GameObject> unlockAD;
    Ref<AudioSource> Music;
    std::vector<AudioClipRef> MusicBg;

    /// Becomes the live garage, sets the Garage reward route and shows the purchase controls.
    void Start() override;
    void Update() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    void Nextvehicle();
    void Previousvehicle();
    /// Shows the purchase controls for the vehicle on show.
    void SelectCar();
    void BuyMethod();
    void Video_AD();
    /// The reward of the garage's rewarded ad: unlocks the vehicle on show without coins.
    virtual void BUY_ADD();
    /// The reward's saved effect, with or without a live garage: vehicle CarIndex is owned.
    static void SaveVehicleUnlock(Prefs& p);
    void GarageBack();
    void Animplay();

    /// Vehicle 0, or one whose ownership key holds 1 ("car1" to "car3").
    bool Owned(int vehicle) const;

  private:
    void ShowOwned();
    void Browse(int to, std::size_t camera, std::size_t clip);
    void PlayClip(std::size_t clip);
};

}  // namespace ds
