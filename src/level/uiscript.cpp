#include "level/uiscript.h"

#include "ads/adsmanager.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "level/checked.h"
#include "platform/physics/camera.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/widgets.h"
#include "scene/validate.h"

namespace ds {

using level::Enable;

namespace {
void SetDrag(const Ref<GameObject>& car, float drag) {
    if (Rigidbody* rb = car ? car->GetComponent<Rigidbody>() : nullptr) rb->drag = drag;
}
}  // namespace

Ref<GameObject> UIScript::LevelEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, Level1Statics::Levelno);
}

Ref<GameObject> UIScript::VehicleEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, GarageStatics::CarIndex);
}

bool UIScript::ListsHoldLevelAndVehicle() const {
    const int L = Level1Statics::Levelno, V = GarageStatics::CarIndex;
    using level::Has;
    return Has(levels, L) && Has(startpositions, L) && Has(CutScene, L) &&
           Has(DurationCutScene, L) && Has(Player, V);
}

Camera* UIScript::DrivingCamera() const {
    GameObject* cam = level::ChildAt(rcccam, {0, 0});
    return cam ? cam->GetComponent<Camera>() : nullptr;
}

void UIScript::Start() {
    engine().SetTimeScale(1);
    engine().clock().targetFrameRate = 0;
    UIs.Claim(this);
    // Its completion screen credits the level counters too: nothing of a driving test carries in.
    GamemanagerStatics::Score = GamemanagerStatics::BrakeScore = 0;
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
    if (AdsManager::instance) AdsManager::instance->hideAdmobTopRightBanner();
    MobileControls::SetScheme(engine(), MobileControls::kTouchButtons);

    playable_ = ListsHoldLevelAndVehicle();
    if (!playable_) {
        Log::Error(
            "UIScript: level {} or vehicle {} is not in the scene's lists; the level is "
            "not played",
            Level1Statics::Levelno, GarageStatics::CarIndex);
    } else {
        const Ref<GameObject> car = VehicleEntry(Player);
        const Ref<GameObject> start = LevelEntry(startpositions);
        if (car && start) {
            car->transform().SetPosition(start->transform().position());
            car->transform().SetRotation(start->transform().rotation());
        }
        Prefs& prefs = engine().prefs();
        if (prefs.GetInt(keys::Setit) == 1 && ProfileImage) {
            const SpriteRef picture = At(Picture, prefs.GetInt(keys::Profile));
            if (!picture.Empty()) ProfileImage->SetSprite(picture);
        }
        StartRoutine(kLevelsseencallM2, &UIScript::LevelsseencallM2);
    }
    SetActive(btnsound, !MainmanuStatics::soundoon);
    SetActive(soundclip, !MainmanuStatics::MusicClip);
}

Routine UIScript::LevelsseencallM2() {
    const Ref<GameObject> cut = LevelEntry(CutScene);
    Show(VehicleEntry(Player));
    Show(LevelEntry(levels));
    Show(cut);
    co_await Wait(At(DurationCutScene, Level1Statics::Levelno));
    Hide(cut);
    Enable(DrivingCamera(), true);
    Show(EngineBtn);
}

void UIScript::EngineStart() {
    StartRoutine(kEngineCall, &UIScript::EngineCall);
}

Routine UIScript::EngineCall() {
    Enginstartsound->Play();
    co_await Wait(0.05);
    enginsound = true;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
    co_await Wait(0.05);
    Hide(EngineBtn);
    Show(playerbtn);
    Show(level::ChildAt(VehicleEntry(Player), {kEngineOnChild}));
    if (PlayerParkingStatics::Parking)
        Show(PlayerParkingStatics::Parking->GuideLine(Level1Statics::Levelno));
    else
        Log::Error("UIScript: no parking-completion component; the guide line stays hidden");
    co_await Wait(1.95);
    Enginstartsound->Stop();
}

void UIScript::Horn() {
    StartRoutine(kHorncall, &UIScript::Horncall);
}

Routine UIScript::Horncall() {
    Hornsound->Play();
    co_await Wait(4);
    Hornsound->Stop();
}

void UIScript::Pause() {
    Hide(playerbtn);
    SetDrag(VehicleEntry(Player), 5);
    StartRoutine(kpausebtnaddcall, &UIScript::pausebtnaddcall);
}

Routine UIScript::pausebtnaddcall() {
    co_await Wait(0.1);
    Show(pausepanel);
}

void UIScript::Resume() {
    Hide(pausepanel);
    if (ended_) return;  // parked: the controls stay away
    Show(playerbtn);
    SetDrag(VehicleEntry(Player), 0.01f);
}

bool UIScript::BeginLeaving() {
    if (leaving_) return false;
    leaving_ = true;
    return true;
}

void UIScript::Next() {
    if (!BeginLeaving()) return;
    if (Level1Statics::Levelno >= kLastLevel) {
        StartRoutine(khomeloading, &UIScript::homeloading);
    } else {
        ++Level1Statics::Levelno;
        StartRoutine(knextloading, &UIScript::nextloading);
    }
}

void UIScript::Retry() {
    if (BeginLeaving()) StartRoutine(knextloading, &UIScript::nextloading);
}

void UIScript::Home() {
    if (BeginLeaving()) StartRoutine(khomeloading, &UIScript::homeloading);
}

void UIScript::Restart() {
    if (BeginLeaving()) engine().LoadScene("ParkingGamePlay");
}

Routine UIScript::nextloading() {
    if (AdsManager::instance) AdsManager::instance->showAdmobInterstitial();
    Show(Loadingpnl);
    co_await Wait(0.01);
}

Routine UIScript::homeloading() {
    Show(Loadingpnlhome);
    co_await Wait(0.01);
}

void UIScript::ControlChange() {
    level::ControlChangeStep(engine(), c);
}

void UIScript::Fields(FieldVisitor& v) {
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
    Field(v, "DurationCutScene", DurationCutScene, kPerLevel);
    Field(v, "Target", Target, kLevel);
    Field(v, "targetAngle", targetAngle, kPerLevel);

    Field(v, "Picture", Picture);
    Field(v, "ProfileImage", ProfileImage, kRequired);
    struct Single {
        const char* name;
        Ref<GameObject>& ref;
    };
    for (const Single& s : {
             Single{"playerbtn", playerbtn},
             Single{"EngineBtn", EngineBtn},
             Single{"rcccam", rcccam},
             Single{"pausepanel", pausepanel},
             Single{"completepanel", completepanel},
             Single{"ParkingSprite", ParkingSprite},
             Single{"allsounds", allsounds},
             Single{"Loadingpnl", Loadingpnl},
             Single{"Loadingpnlhome", Loadingpnlhome},
             Single{"soundclip", soundclip},
             Single{"btnsound", btnsound},
         })
        Field(v, s.name, s.ref, kRequired);
    struct Sound {
        const char* name;
        Ref<AudioSource>& ref;
    };
    for (const Sound& s : {
             Sound{"Hornsound", Hornsound},
             Sound{"Enginstartsound", Enginstartsound},
             Sound{"EndSound", EndSound},
             Sound{"Gearchangesound", Gearchangesound},
             Sound{"ReverseSound", ReverseSound},
         })
        Field(v, s.name, s.ref, kRequired);
}

void UIScript::Operations(OperationTable& t) {
    t.Add("EngineStart", &UIScript::EngineStart);
    t.Add("Horn", &UIScript::Horn);
    t.Add("Pause", &UIScript::Pause);
    t.Add("Resume", &UIScript::Resume);
    t.Add("Restart", &UIScript::Restart);
    t.Add("Retry", &UIScript::Retry);
    t.Add("Next", &UIScript::Next);
    t.Add("Home", &UIScript::Home);
    t.Add("ControlChange", &UIScript::ControlChange);
}

void UIScript::Validate(ValidationContext& ctx) const {
    ctx.RequireChild(ctx.Ref("allsounds"), {0}, "the in-level sounds");
    ctx.RequireChild(ctx.Ref("allsounds"), {1}, "the end-of-level sound");
    ctx.RequireChild(ctx.Ref("rcccam"), {0, 0}, "the driving camera", "Camera");
    for (ObjectView car : ctx.Refs("Player")) {
        ctx.RequireComponent(car, "Rigidbody", "a player vehicle");
        ctx.RequireChild(car, {kEngineOnChild}, "the object shown at engine start");
    }
}

}  // namespace ds
