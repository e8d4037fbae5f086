// The main menu and its settings: panel switching, menu music and the mute switches of this
// run, the paired volume sliders, the mobile control scheme, external links, and the mode
// that stays behind an ad lock until a rewarded ad opens it for good. Its statics (the mute
// switches, mode_no) are in core/statics.h.
#pragma once

#include <string>

#include "core/component.h"
#include "core/ref.h"
#include "core/reflect.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class Animator;
class AudioSource;
class Prefs;
class Slider;

class Mainmanu : public Component, public MainmanuStatics {
  public:
    DS_COMPONENT(Mainmanu)

    /// The live main menu, or nullptr.
    static inline SceneSingleton<Mainmanu> instance;

    /// The level panels' entry animations run this long before their animator is switched off.
    static constexpr double kPanelAnimSeconds = 2.2;
    /// Devices with this much memory or less never show the ad lock (their ads may be off).
    static constexpr int kLowMemoryMB = 2048;

    // ---- designer-set ---------------------------------------------------------------------
    Ref<GameObject> loadingpanel;
    Ref<GameObject> levelpanel;  // carries an Animator
    Ref<GameObject> ProfilePnl;
    Ref<GameObject> exitpanel;
    Ref<GameObject> setingpanel;
    Ref<GameObject> modepanel;
    Ref<GameObject> manupanel;
    Ref<GameObject> garagepnl;
    Ref<GameObject> MusicMain;
    Ref<GameObject> AdverPnl;
    Ref<GameObject> levelpanelParking;  // carries an Animator
    Ref<GameObject> loadingpanelParking;
    Ref<GameObject> videoADmodepanel;
    Ref<AudioSource> Music;
    AudioClipRef MusicBg;
    AudioClipRef MusicBg1;
    Ref<AudioSource> BtnSound;
    Ref<Slider> VolumeSlider;
    Ref<Slider> VolumeSliderSettings;
    Ref<Slider> Music_slider;
    Ref<Slider> Music_sliderSettings;
    // Each on/off pair reads as one toggle: only the button that changes the current state shows.
    Ref<GameObject> MusicOffBtn;
    Ref<GameObject> MusicOnBtn;
    Ref<GameObject> SoundOffBtn;
    Ref<GameObject> SoundOnBtn;

    /// The menu start; it becomes the live menu, sets the Mainmanu reward route and applies
    /// this run's mute switches.
    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    void Mode_Panel();
    void SelectMode(int no);
    /// The reward of the mode's rewarded ad: unlocks mode mode_no.
    virtual void UnlockByAd();
    /// The reward's saved effect, with or without a live menu: "mode" + mode_no holds 1.
    static void SaveModeUnlock(Prefs& p);
    void Full();
    void Empty();
    void playbtnadd();
    void mode();
    void animofflvlpnl();
    void mode2();
    void animofflvlpnl2();
    void backaddslevel();
    void backaddslevelM2();
    void music0on();
    void music0off();
    void sound0on();
    void sound0off();
    void OnSliderValueChanged(float value);
    void OnSettingsSliderValueChanged(float value);
    void OnBTNSliderValueChanged(float value);
    void OnSettingsSliderValueChangedBTN(float value);
    void SetSteeringWheelControl();
    void SetTouchControl();
    void SetGyroControl();
    void settingsadds();
    void nooads();
    void exitadds();
    void yes();
    void Generic_back();
    /// Opens an http or https address; anything else is refused with a log line.
    void links(const std::string& link);
    void Only_inter();
    void Exit() {}
    void Firsttym() {}

  private:
    /// Hides MusicMain while music is muted and stops BtnSound while sound is muted.
    void ApplyMuteSwitches();
    void ShowMuteButtons();
    void PlayMusic(const AudioClipRef& clip);
    static void SetPanelAnimator(const Ref<GameObject>& panel, bool on);
};

}  // namespace ds
