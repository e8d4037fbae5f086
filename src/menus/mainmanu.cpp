/*
 * Runs the main menu: it switches panels, keeps paired volume sliders and mute buttons in step
 * with the audio sources, and handles the mode unlocked by a rewarded ad. Start registers the
 * reward route, applies the mute switches and picks the first panel; after that, button and slider
 * operations do the work. The unlock runs from SelectMode, which records mode_no, through the ad
 * to UnlockByAd, which saves the key for that number. MusicClip and soundoon mean muted when true,
 * and playback and buttons follow them.
 */
#include "menus/mainmanu.h"

#include "ads/adsmanager.h"
#include "ads/rewards.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

void Mainmanu::Start() {
    instance.Claim(this);
    // SaveModeUnlock is handed over beside the live-panel call, so the route has a way to save the
    // unlock that touches no panel.
    SetRewardRoute(engine(), RewardRoute::Mainmanu, instance, &Mainmanu::UnlockByAd,
                   &Mainmanu::SaveModeUnlock);
    engine().SetTimeScale(1);
    engine().clock().targetFrameRate = 0;
    engine().clock().sleepTimeout = -1;  // never dim the screen
    // A menu scene started on its own (not after the boot scene) has no ad manager.
    if (AdsManager* ads = AdsManager::instance.get()) {
        ads->showAdMobBannerTopLeft();
        ads->showAdMobBannerTopRight();
    }
    Mode_Panel();
    // The sliders start from the source's actual volume; otherwise they would show the scene's own
    // position until first moved.
    if (Music) {
        if (VolumeSlider) VolumeSlider->SetValue(Music->volume());
        if (VolumeSliderSettings) VolumeSliderSettings->SetValue(Music->volume());
    }
    ApplyMuteSwitches();
    Prefs& prefs = engine().prefs();
    // Tym reads 0 on a first start. It is set on showing the profile panel, not on leaving it, so
    // a player who quits there gets manupanel next time.
    if (prefs.GetInt(keys::Tym, 0) != 0) {
        SetActive(ProfilePnl, false);
        SetActive(manupanel, true);
    } else {
        SetActive(ProfilePnl, true);
        SetActive(manupanel, false);
        prefs.SetInt(keys::Tym, 1);
    }
}

void Mainmanu::Fields(FieldVisitor& v) {
    Field(v, "loadingpanel", loadingpanel);
    Field(v, "levelpanel", levelpanel, kRequired);
    Field(v, "ProfilePnl", ProfilePnl, kRequired);
    Field(v, "exitpanel", exitpanel, kRequired);
    Field(v, "setingpanel", setingpanel, kRequired);
    Field(v, "modepanel", modepanel, kRequired);
    Field(v, "manupanel", manupanel, kRequired);
    Field(v, "garagepnl", garagepnl, kRequired);
    Field(v, "MusicMain", MusicMain, kRequired);
    Field(v, "AdverPnl", AdverPnl);
    Field(v, "levelpanelParking", levelpanelParking, kRequired);
    Field(v, "loadingpanelParking", loadingpanelParking);
    Field(v, "videoADmodepanel", videoADmodepanel, kRequired);
    Field(v, "Music", Music, kRequired);
    Field(v, "MusicBg", MusicBg, kRequired);
    Field(v, "MusicBg1", MusicBg1, kRequired);
    Field(v, "BtnSound", BtnSound, kRequired);
    Field(v, "VolumeSlider", VolumeSlider, kRequired);
    Field(v, "VolumeSliderSettings", VolumeSliderSettings, kRequired);
    Field(v, "Music_slider", Music_slider, kRequired);
    Field(v, "Music_sliderSettings", Music_sliderSettings, kRequired);
    Field(v, "MusicOffBtn", MusicOffBtn);
    Field(v, "MusicOnBtn", MusicOnBtn);
    Field(v, "SoundOffBtn", SoundOffBtn);
    Field(v, "SoundOnBtn", SoundOnBtn);
}

void Mainmanu::Operations(OperationTable& t) {
    t.Add("Mode_Panel", &Mainmanu::Mode_Panel);
    t.Add("SelectMode", &Mainmanu::SelectMode);
    t.Add("UnlockByAd", &Mainmanu::UnlockByAd);
    t.Add("Full", &Mainmanu::Full);
    t.Add("Empty", &Mainmanu::Empty);
    t.Add("playbtnadd", &Mainmanu::playbtnadd);
    t.Add("mode", &Mainmanu::mode);
    t.Add("animofflvlpnl", &Mainmanu::animofflvlpnl);
    t.Add("mode2", &Mainmanu::mode2);
    t.Add("animofflvlpnl2", &Mainmanu::animofflvlpnl2);
    t.Add("backaddslevel", &Mainmanu::backaddslevel);
    t.Add("backaddslevelM2", &Mainmanu::backaddslevelM2);
    t.Add("music0on", &Mainmanu::music0on);
    t.Add("music0off", &Mainmanu::music0off);
    t.Add("sound0on", &Mainmanu::sound0on);
    t.Add("sound0off", &Mainmanu::sound0off);
    t.Add("OnSliderValueChanged", &Mainmanu::OnSliderValueChanged);
    t.Add("OnSettingsSliderValueChanged", &Mainmanu::OnSettingsSliderValueChanged);
    t.Add("OnBTNSliderValueChanged", &Mainmanu::OnBTNSliderValueChanged);
    t.Add("OnSettingsSliderValueChangedBTN", &Mainmanu::OnSettingsSliderValueChangedBTN);
    t.Add("SetSteeringWheelControl", &Mainmanu::SetSteeringWheelControl);
    t.Add("SetTouchControl", &Mainmanu::SetTouchControl);
    t.Add("SetGyroControl", &Mainmanu::SetGyroControl);
    t.Add("settingsadds", &Mainmanu::settingsadds);
    t.Add("nooads", &Mainmanu::nooads);
    t.Add("exitadds", &Mainmanu::exitadds);
    t.Add("yes", &Mainmanu::yes);
    t.Add("Generic_back", &Mainmanu::Generic_back);
    t.Add("links", &Mainmanu::links);
    t.Add("Only_inter", &Mainmanu::Only_inter);
    t.Add("Exit", &Mainmanu::Exit);
    t.Add("Firsttym", &Mainmanu::Firsttym);
}

// SetPanelAnimator passes silently over a panel without an Animator, so this check is where a
// missing one shows up.
void Mainmanu::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.Ref("levelpanel"), "Animator", "the driving-test level panel");
    ctx.RequireComponent(ctx.Ref("levelpanelParking"), "Animator", "the parking level panel");
}

// ---- the ad-locked mode ------------------------------------------------------------------

void Mainmanu::Mode_Panel() {
    // Either condition is enough to hide the panel, and neither line shows it again. A device at
    // exactly kLowMemoryMB counts as low, whatever the saved key says.
    if (engine().device().memoryMB <= kLowMemoryMB) SetActive(videoADmodepanel, false);
    if (engine().prefs().GetInt(keys::Mode(mode_no), 0) == 1) SetActive(videoADmodepanel, false);
}

void Mainmanu::SelectMode(int no) {
    // Set before the ad request, because UnlockByAd takes no number and saves the key for whatever
    // mode_no holds then: SelectMode(2) leads to keys::Mode(2) being set to 1.
    mode_no = no;
    if (AdsManager* ads = AdsManager::instance.get()) ads->For_videomodeadpanel();
}

void Mainmanu::UnlockByAd() {
    Prefs& prefs = engine().prefs();
    SaveModeUnlock(prefs);
    if (prefs.GetInt(keys::Mode(mode_no), 0) == 1) SetActive(videoADmodepanel, false);
}

void Mainmanu::SaveModeUnlock(Prefs& p) {
    p.SetInt(keys::Mode(mode_no), 1);
}

// ---- panels and music --------------------------------------------------------------------

void Mainmanu::PlayMusic(const AudioClipRef& clip) {
    // While muted the clip stays as it was too, so a panel change leaves no trace in the source.
    if (MusicClip || !Music) return;
    Music->clip = clip;
    Music->Play();
}

void Mainmanu::Full() {
    SetActive(modepanel, true);
    SetActive(garagepnl, false);
    PlayMusic(MusicBg1);
}

void Mainmanu::Empty() {
    SetActive(modepanel, false);
    SetActive(garagepnl, true);
    PlayMusic(MusicBg);
}

void Mainmanu::playbtnadd() {
    SetActive(garagepnl, true);
    PlayMusic(MusicBg);
}

void Mainmanu::SetPanelAnimator(const Ref<GameObject>& panel, bool on) {
    GameObject* p = panel.get();
    if (!p) return;
    if (Animator* a = p->GetComponent<Animator>()) a->SetEnabled(on);
}

void Mainmanu::mode() {
    // The animator is enabled now, and the delayed animofflvlpnl switches it off after
    // kPanelAnimSeconds. mode2 does the same for the parking panel with its own off method, so
    // neither delay touches the other panel.
    Invoke(&Mainmanu::animofflvlpnl, kPanelAnimSeconds);
    SetPanelAnimator(levelpanel, true);
}

void Mainmanu::animofflvlpnl() {
    SetPanelAnimator(levelpanel, false);
}

void Mainmanu::mode2() {
    Invoke(&Mainmanu::animofflvlpnl2, kPanelAnimSeconds);
    SetPanelAnimator(levelpanelParking, true);
}

void Mainmanu::animofflvlpnl2() {
    SetPanelAnimator(levelpanelParking, false);
}

void Mainmanu::backaddslevel() {
    SetActive(modepanel, true);
    SetPanelAnimator(levelpanel, false);
}

void Mainmanu::backaddslevelM2() {
    SetActive(modepanel, true);
    SetPanelAnimator(levelpanelParking, false);
}

// The switches outlive the menu scene, its music and sound sources do not: a menu that
// starts again after a level falls silent as the player left it.
void Mainmanu::ApplyMuteSwitches() {
    // Music is silenced by deactivating its object, button sound by stopping its source. MusicMain
    // is therefore set both ways here, while the sound line acts only when muted.
    SetActive(MusicMain, !MusicClip);
    if (soundoon && BtnSound) BtnSound->Stop();
    ShowMuteButtons();
}

void Mainmanu::ShowMuteButtons() {
    // Each pair shows one button at a time: the Off button while unmuted, the On button while
    // muted. With MusicClip true, MusicOnBtn shows and MusicOffBtn hides.
    SetActive(MusicOffBtn, !MusicClip);
    SetActive(MusicOnBtn, MusicClip);
    SetActive(SoundOffBtn, !soundoon);
    SetActive(SoundOnBtn, soundoon);
}

// Mutes the music, whatever the name suggests; music0off brings it back.
void Mainmanu::music0on() {
    MusicClip = true;
    SetActive(MusicMain, false);
    ShowMuteButtons();
}

void Mainmanu::music0off() {
    MusicClip = false;
    SetActive(MusicMain, true);
    ShowMuteButtons();
}

// Mutes as well: soundoon true means BtnSound is stopped, and sound0off plays it again.
void Mainmanu::sound0on() {
    soundoon = true;
    if (BtnSound) BtnSound->Stop();
    ShowMuteButtons();
}

void Mainmanu::sound0off() {
    soundoon = false;
    if (BtnSound) BtnSound->Play();
    ShowMuteButtons();
}

// ---- paired sliders: a slider reports only a real change, so the copy back ends the exchange

namespace {
// The source takes the value given, then the moved slider's own; its twin is set to match.
void FollowSlider(AudioSource* source, const Slider* moved, Slider* twin, float value) {
    if (!source || !moved) return;
    source->SetVolume(value);
    // The slider's own value wins: called with 0.3 while the slider stands at 0.4, the source ends
    // at 0.4 and the twin is set to 0.4. The twin's handler then sets this slider to 0.4, which is
    // no change, and the exchange stops.
    source->SetVolume(moved->value());
    if (twin) twin->SetValue(moved->value());
}
}  // namespace

void Mainmanu::OnSliderValueChanged(float value) {
    FollowSlider(Music.get(), VolumeSlider.get(), VolumeSliderSettings.get(), value);
}

void Mainmanu::OnSettingsSliderValueChanged(float value) {
    FollowSlider(Music.get(), VolumeSliderSettings.get(), VolumeSlider.get(), value);
}

// Despite their names, Music_slider and Music_sliderSettings set the volume of BtnSound; the music
// follows VolumeSlider and VolumeSliderSettings.
void Mainmanu::OnBTNSliderValueChanged(float value) {
    FollowSlider(BtnSound.get(), Music_slider.get(), Music_sliderSettings.get(), value);
}

void Mainmanu::OnSettingsSliderValueChangedBTN(float value) {
    FollowSlider(BtnSound.get(), Music_sliderSettings.get(), Music_slider.get(), value);
}

// ---- controls, settings, exit, links, ads ------------------------------------------------

void Mainmanu::SetSteeringWheelControl() {
    MobileControls::SetScheme(engine(), MobileControls::kSteeringWheel);
}

void Mainmanu::SetTouchControl() {
    MobileControls::SetScheme(engine(), MobileControls::kTouchButtons);
}

void Mainmanu::SetGyroControl() {
    MobileControls::SetScheme(engine(), MobileControls::kTilt);
}

void Mainmanu::settingsadds() {
    SetActive(setingpanel, true);
}

// Closes the settings panel that settingsadds opens; it has no effect on ads.
void Mainmanu::nooads() {
    SetActive(setingpanel, false);
}

void Mainmanu::exitadds() {
    SetActive(exitpanel, true);
}

void Mainmanu::yes() {
    engine().device().Quit();
}

// Leaves these two panels in the state Start gives a returning player.
void Mainmanu::Generic_back() {
    SetActive(ProfilePnl, false);
    SetActive(manupanel, true);
}

void Mainmanu::links(const std::string& link) {
    engine().device().OpenURL(link);  // vets the address and never goes through a shell
}

void Mainmanu::Only_inter() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->showAdmobInterstitial();
}

}  // namespace ds
