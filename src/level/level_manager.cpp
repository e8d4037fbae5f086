/*
 * Carries a level through the steps both gameplay modes share: opening the scene, starting the
 * engine, pausing, ending and leaving. The level number and the engine flag are reached through
 * pointers to statics, so they outlast the manager, while ended_, outcome_ and leaving_ belong to
 * one manager and are never set back. A mode's start has to call CheckPlayable before it uses the
 * per-level lists. Countdown, EngineRunning and EngineStartPlayed are the hooks through which a
 * mode adds its own part to the shared sequences.
 */
#include "level/level_manager.h"

#include "ads/adsmanager.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "level/checked.h"
#include "level/gamemanager.h"
#include "level/timers.h"
#include "level/uiscript.h"
#include "platform/physics/camera.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/widgets.h"
#include "scene/validate.h"

namespace ds {

using level::Enable;
using level::SetDrag;

// Stores the addresses of both arguments, so they must outlive the manager. The scene name is a
// view and is not copied either; a string literal meets that.
LevelManager::LevelManager(int& levelNo, bool& engineStarted, std::string_view scene)
    : levelNo_(&levelNo), engineStarted_(&engineStarted), scene_(scene) {}

// ---- list entries for the chosen level and vehicle -------------------------------------------

Ref<GameObject> LevelManager::LevelEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, levelNo());
}

Ref<GameObject> LevelManager::VehicleEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, GarageStatics::CarIndex);
}

// Covers the lists that the scene start itself indexes. Target and the other per-vehicle lists are
// not looked at, so a true result says nothing about their length.
bool LevelManager::ListsHoldLevelAndVehicle() const {
    const int L = levelNo(), V = GarageStatics::CarIndex;
    using level::Has;
    return Has(levels, L) && Has(startpositions, L) && Has(CutScene, L) &&
           Has(DurationCutScene, L) && Has(Player, V);
}

Camera* LevelManager::DrivingCamera() const {
    // Null means either that the child path is missing or that the object there has no Camera.
    GameObject* cam = level::ChildAt(rcccam, {0, 0});
    return cam ? cam->GetComponent<Camera>() : nullptr;
}

// ---- scene start ------------------------------------------------------------------------------

void LevelManager::OpenScene() {
    // The time scale is set on the engine, not on the scene, so a value left from earlier would
    // otherwise carry over into this level.
    engine().SetTimeScale(1);
    engine().clock().targetFrameRate = 0;
    // The completion screen credits Score + BrakeScore: they must hold this level's points only.
    GamemanagerStatics::Score = GamemanagerStatics::BrakeScore = 0;
    // The flag is a static and would still be true from the previous attempt. Clearing it also
    // closes the vehicle's sound gates until EngineCall opens them.
    SetEngineStarted(false);
}

void LevelManager::HideBannerAndResetControls() {
    if (AdsManager::instance) AdsManager::instance->hideAdmobTopRightBanner();
    MobileControls::SetScheme(engine(), MobileControls::kTouchButtons);
}

bool LevelManager::CheckPlayable() {
    // A virtual call, so the lists a mode adds count too. The result is kept for playable().
    playable_ = ListsHoldLevelAndVehicle();
    if (!playable_)
        Log::Error(
            "{}: level {} or vehicle {} is not in the scene's lists; the level is not played",
            TypeName(), levelNo(), GarageStatics::CarIndex);
    return playable_;
}

void LevelManager::PlaceVehicle() {
    const Ref<GameObject> car = VehicleEntry(Player);
    const Ref<GameObject> start = LevelEntry(startpositions);
    // Both entries are needed; if either is empty the vehicle keeps its place.
    if (!car || !start) return;
    car->transform().SetPosition(start->transform().position());
    car->transform().SetRotation(start->transform().rotation());
}

void LevelManager::ShowProfilePicture() {
    Prefs& prefs = engine().prefs();
    // The picture changes only when Setit is 1 and the Profile index gives a sprite that is not
    // empty; otherwise the image set in the scene stays.
    if (prefs.GetInt(keys::Setit) != 1 || !ProfileImage) return;
    const SpriteRef picture = At(Picture, prefs.GetInt(keys::Profile));
    if (!picture.Empty()) ProfileImage->SetSprite(picture);
}

void LevelManager::ShowSoundHolders() {
    // Both statics mean muted when true, hence the negation: soundoon true switches btnsound off.
    SetActive(btnsound, !MainmanuStatics::soundoon);
    SetActive(soundclip, !MainmanuStatics::MusicClip);
}

// The level's flag and the vehicle's gates have to agree, so the flag should be changed only
// through here.
void LevelManager::SetEngineStarted(bool on) {
    *engineStarted_ = on;
    VehicleController::SetEngineSoundGates(engine(), on);
}

// ---- engine start -----------------------------------------------------------------------------

void LevelManager::EngineStart() {
    StartRoutine(kEngineCall, &LevelManager::EngineCall);
}

// The flag is set before EngineRunning, so a mode's hook can count on a started engine, and the
// engine button is already gone when the hook shows what replaces it. EngineStartPlayed runs just
// before the sound is stopped.
Routine LevelManager::EngineCall() {
    Enginstartsound->Play();
    co_await Wait(0.05);
    SetEngineStarted(true);
    co_await Wait(0.05);
    Hide(EngineBtn);
    EngineRunning();
    co_await Wait(1.95);
    EngineStartPlayed();
    Enginstartsound->Stop();
}

// ---- pause, end, leaving ----------------------------------------------------------------------

void LevelManager::Pause() {
    // The time scale is left alone: the vehicle is slowed by drag and only the countdown is
    // disabled. Other routines of the level therefore keep running during a pause.
    Hide(playerbtn);
    Enable(Countdown(), false);
    SetDrag(VehicleEntry(Player), 5);
    StartRoutine(kpausebtnaddcall, &LevelManager::pausebtnaddcall);
}

Routine LevelManager::pausebtnaddcall() {
    co_await Wait(0.1);
    Show(pausepanel);
}

void LevelManager::Resume() {
    Hide(pausepanel);
    if (ended_) return;  // a finished level keeps its clock stopped and its controls away
    Enable(Countdown(), true);
    Show(playerbtn);
    // A fixed value, not one remembered by Pause, so a vehicle set up with another drag has 0.01
    // after its first pause.
    SetDrag(VehicleEntry(Player), 0.01f);
}

// Stops the clock and marks the level as ended, but publishes nothing; the outcome is announced
// when a panel opens. Pause only disables the countdown, whereas Halt is final.
void LevelManager::EndLevel() {
    if (ended_) return;
    ended_ = true;
    if (TimerSeconds* t = Countdown()) t->Halt();
}

void LevelManager::EndOfLevelSound() {
    Show(level::ChildAt(allsounds, {1}));
    Hide(level::ChildAt(allsounds, {0}));
}

void LevelManager::ShowCompletion() {
    Show(completepanel);
    Announce(Outcome::Completed);
}

// The first outcome stands: a failure shown after a completion opens its panel, but the published
// result remains completed. The outcome is stored before the event goes out, so an observer that
// reads outcome() sees it and a nested call does nothing.
void LevelManager::Announce(Outcome o) {
    if (outcome_ != Outcome::None || o == Outcome::None) return;
    outcome_ = o;
    engine().events().Emit(EventType::Level, "outcome",
                           o == Outcome::Completed ? "completed" : "failed", "level", levelNo());
}

// Shared by all four ways out, so the first press decides. Without it, two quick presses on Next
// at level 3 would raise the counter to 5.
bool LevelManager::BeginLeaving() {
    if (leaving_) return false;
    leaving_ = true;
    return true;
}

void LevelManager::Next() {
    if (!BeginLeaving()) return;
    // Level 8 moves on to 9; at 9 the counter stays as it is and the way leads home.
    if (*levelNo_ >= kLastLevel) {
        StartRoutine(khomeloading, &LevelManager::homeloading);
    } else {
        ++*levelNo_;
        StartRoutine(knextloading, &LevelManager::nextloading);
    }
}

// Differs from Next in leaving the counter alone, so the level number stays the same.
void LevelManager::Retry() {
    if (BeginLeaving()) StartRoutine(knextloading, &LevelManager::nextloading);
}

void LevelManager::Home() {
    if (BeginLeaving()) StartRoutine(khomeloading, &LevelManager::homeloading);
}

void LevelManager::Restart() {
    if (BeginLeaving()) engine().LoadScene(scene_);
}

Routine LevelManager::nextloading() {
    if (AdsManager::instance) AdsManager::instance->showAdmobInterstitial();
    Show(Loadingpnl);
    co_await Wait(0.01);
}

Routine LevelManager::homeloading() {
    Show(Loadingpnlhome);
    co_await Wait(0.01);
}

// The position in the cycle lives in this manager and starts at 0, so it begins again with each
// new manager.
void LevelManager::ControlChange() {
    level::ControlChangeStep(engine(), c);
}

// ---- designer data ----------------------------------------------------------------------------

void LevelManager::Fields(FieldVisitor& v) {
    constexpr unsigned kVehicle = kPerVehicle | kRequired;
    constexpr unsigned kLevel = kPerLevel | kRequired;
    Field(v, "Player", Player, kVehicle);
    Field(v, "BonutCam", BonutCam, kVehicle);
    Field(v, "SteerCam", SteerCam, kVehicle);
    Field(v, "Arms", Arms, kVehicle);
    Field(v, "Driver", Driver, kVehicle);

    Field(v, "levels", levels, kLevel);
    Field(v, "startpositions", startpositions, kLevel);
    Field(v, "CutScene", CutScene, kLevel);
    // Not flagged as required, yet a list without an entry for the level keeps it from being
    // played, because ListsHoldLevelAndVehicle looks for one.
    Field(v, "DurationCutScene", DurationCutScene, kPerLevel);
    Field(v, "Target", Target, kLevel);

    Field(v, "Picture", Picture);
    Field(v, "ProfileImage", ProfileImage, kRequired);
    Required<GameObject>(v, {
                                {"playerbtn", playerbtn},
                                {"EngineBtn", EngineBtn},
                                {"rcccam", rcccam},
                                {"pausepanel", pausepanel},
                                {"completepanel", completepanel},
                                {"ParkingSprite", ParkingSprite},
                                {"allsounds", allsounds},
                                {"Loadingpnl", Loadingpnl},
                                {"Loadingpnlhome", Loadingpnlhome},
                                {"soundclip", soundclip},
                                {"btnsound", btnsound},
                            });
    Required<AudioSource>(v, {
                                 {"Hornsound", Hornsound},
                                 {"Enginstartsound", Enginstartsound},
                                 {"EndSound", EndSound},
                                 {"Gearchangesound", Gearchangesound},
                                 {"ReverseSound", ReverseSound},
                             });
}

// A mode that overrides this must call it too, or its pause and leaving buttons have no operation.
// EngineStart is not in the table; Gamemanager adds it itself.
void LevelManager::Operations(OperationTable& t) {
    t.Add("Pause", &LevelManager::Pause);
    t.Add("Resume", &LevelManager::Resume);
    t.Add("Restart", &LevelManager::Restart);
    t.Add("Retry", &LevelManager::Retry);
    t.Add("Next", &LevelManager::Next);
    t.Add("Home", &LevelManager::Home);
    t.Add("ControlChange", &LevelManager::ControlChange);
}

// Checks the fixed child positions used above: EndOfLevelSound swaps children 0 and 1 of
// allsounds, and DrivingCamera expects a Camera at {0, 0} under rcccam.
void LevelManager::Validate(ValidationContext& ctx) const {
    ctx.RequireChild(ctx.Ref("allsounds"), {0}, "the in-level sounds");
    ctx.RequireChild(ctx.Ref("allsounds"), {1}, "the end-of-level sound");
    ctx.RequireChild(ctx.Ref("rcccam"), {0, 0}, "the driving camera", "Camera");
    for (ObjectView car : ctx.Refs("Player"))
        ctx.RequireComponent(car, "Rigidbody", "a player vehicle");
}

// Asks the driving-test manager first and falls back to the parking one, whose pointer may itself
// be null. Gamemanager can be found only once its Start has claimed the instance.
LevelManager* LoadedLevelManager() {
    if (Gamemanager* gm = Gamemanager::instance.get()) return gm;
    return UIScript::UIs.get();
}

}  // namespace ds
