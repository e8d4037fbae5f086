#include "level/gamemanager.h"

#include <fmt/format.h>

#include "ads/adsmanager.h"
#include "core/bank.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "level/checked.h"
#include "level/timers.h"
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

// ---- list entries for the chosen level and vehicle -------------------------------------------

Ref<GameObject> Gamemanager::LevelEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, LevelStatics::Levelno);
}

Ref<GameObject> Gamemanager::VehicleEntry(const std::vector<Ref<GameObject>>& list) const {
    return At(list, GarageStatics::CarIndex);
}

GameObject* Gamemanager::CutChild(std::initializer_list<int> path) const {
    return level::ChildAt(LevelEntry(CutScene), path);
}

bool Gamemanager::ListsHoldLevelAndVehicle() const {
    const int L = LevelStatics::Levelno, V = GarageStatics::CarIndex;
    using level::Has;
    return Has(levels, L) && Has(startpositions, L) && Has(CutScene, L) &&
           Has(RulePnlCutScene, L) && Has(Timeline, L) && Has(DurationCutScene, L) &&
           Has(Player, V);
}

TimerSeconds* Gamemanager::Countdown() const {
    if (!level::Has(levels, LevelStatics::Levelno)) return nullptr;
    GameObject* l = levels[static_cast<std::size_t>(LevelStatics::Levelno)].get();
    return l ? l->GetComponent<TimerSeconds>() : nullptr;
}

Camera* Gamemanager::DrivingCamera() const {
    GameObject* cam = level::ChildAt(rcccam, {0, 0});
    return cam ? cam->GetComponent<Camera>() : nullptr;
}

// ---- scene start ------------------------------------------------------------------------------

void Gamemanager::Start() {
    engine().SetTimeScale(1);
    engine().clock().targetFrameRate = 0;
    instance.Claim(this);
    // The completion screen credits Score + BrakeScore: they must hold this level's points only.
    Score = BrakeScore = 0;
    enginsound = false;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
    CheckRam();
    if (AdsManager::instance) AdsManager::instance->hideAdmobTopRightBanner();
    MobileControls::SetScheme(engine(), MobileControls::kTouchButtons);

    const int L = LevelStatics::Levelno;
    playable_ = ListsHoldLevelAndVehicle();
    if (!playable_) {
        // A damaged run or a bad static: show nothing of a level the scene does not hold.
        Log::Error(
            "Gamemanager: level {} or vehicle {} is not in the scene's lists; the level "
            "is not played",
            L, GarageStatics::CarIndex);
        Hide(skipbtn);
        Hide(skipbtn_2gb);
    } else {
        const Ref<GameObject> car = VehicleEntry(Player);
        const Ref<GameObject> start = LevelEntry(startpositions);
        if (car && start) {
            car->transform().SetPosition(start->transform().position());
            car->transform().SetRotation(start->transform().rotation());
        }
        if (levelno) levelno->SetText(std::to_string(L + 1));
        Prefs& prefs = engine().prefs();
        if (prefs.GetInt(keys::Setit) == 1 && ProfileImage) {
            const SpriteRef picture = At(Picture, prefs.GetInt(keys::Profile));
            if (!picture.Empty()) ProfileImage->SetSprite(picture);
        }
        if (L == 9 || L == 4) {
            DirectSetUp();
        } else {
            Show(skipbtn);
            StartRoutine(kLevelsseencall, &Gamemanager::Levelsseencall);
        }
    }
    SetActive(btnsound, !MainmanuStatics::soundoon);
    SetActive(soundclip, !MainmanuStatics::MusicClip);
}

void Gamemanager::DirectSetUp() {
    Hide(LevelEntry(CutScene));
    Show(LevelEntry(levels));
    Hide(skipbtn);
    Show(VehicleEntry(Player));
    Enable(DrivingCamera(), true);
    Show(SplitOpn);
    Show(EngineBtn);
    Hide(LevelEntry(RulePnlCutScene));
}

void Gamemanager::CheckRam() {
    const bool small = engine().device().memoryMB <= 2048;
    SetActive(skipbtn_2gb, small);
    SetActive(skipbtn, !small);
}

void Gamemanager::CheckNET() {
    SetActive(NoNet, !engine().device().internetReachable);
}

void Gamemanager::instarionadd() {
    StartRoutine(kinstarionaddcall, &Gamemanager::instarionaddcall);
}

Routine Gamemanager::instarionaddcall() {
    co_await Wait(3);
    Show(speedpanel);
}

// ---- the introduction -------------------------------------------------------------------------

Routine Gamemanager::Levelsseencall() {
    const int L = LevelStatics::Levelno;
    const int V = GarageStatics::CarIndex;
    const Ref<GameObject> cut = LevelEntry(CutScene);
    const Ref<GameObject> rulePanel = LevelEntry(RulePnlCutScene);

    Show(SplitOpn);
    Show(cut);
    Show(CutChild({0, V + 2}));  // the chosen vehicle's model
    co_await Wait(0.005);
    Enable(DrivingCamera(), false);
    co_await Wait(0.5);
    Enable(At(Timeline, L).get(), true);
    co_await Wait(1);
    GameObject* set = CutChild({0});
    Enable(set ? set->GetComponent<WaypointsFollower>() : nullptr, true);
    co_await Wait(1);
    Hide(SplitOpn);
    co_await Wait(2.5);
    Show(CutChild({0, 1}));
    Hide(CutChild({0, 0}));
    co_await Wait(1);
    Show(rulePanel);
    co_await Wait(2.5);
    Hide(rulePanel);
    if (L == 3) {
        Hide(CutChild({2, 0}));
        Show(CutChild({2, 1}));
        co_await Wait(1);
        Hide(CutChild({2, 1}));
        Show(CutChild({2, 2}));
        co_await Wait(1.5);
        Hide(CutChild({2, 2}));
        Hide(CutChild({2, 3}));
    }
    if (L == 5) {
        Show(CutChild({0, 14}));
        co_await Wait(1.5);
        Hide(CutChild({0, 14}));
        co_await Wait(4);
        Show(LeftInPnl);
        co_await Wait(2);
        Show(CutChild({0, 15}));
        co_await Wait(1);
        Hide(LeftInPnl);
        Hide(CutChild({0, 15}));
        co_await Wait(0.8);
    } else {
        co_await Wait(0.8);
    }
    Hide(CutChild({0, 1}));
    Show(CutChild({0, 0}));
    co_await Wait(At(DurationCutScene, L));
    Show(Splitclose);
    co_await Wait(1.5);
    Hide(cut);
    Enable(DrivingCamera(), true);
    co_await Wait(1.5);
    Show(LevelEntry(levels));
    Hide(skipbtn);
    Show(VehicleEntry(Player));
    Hide(Splitclose);
    Show(SplitOpn);
    Show(EngineBtn);
}

void Gamemanager::Skip() {
    if (AdsManager::instance) AdsManager::instance->ShowAdmobRewardedVideoAd_SKIP();
    StartRoutine(kWaitforad, &Gamemanager::Waitforad);
}

Routine Gamemanager::Waitforad() {
    co_await Wait(0.2);
    skipp();
}

void Gamemanager::skipp() {
    StopAllRoutines();  // the introduction, and the Waitforad running this
    DirectSetUp();
}

// ---- engine, seatbelt, horn -------------------------------------------------------------------

void Gamemanager::EngineStart() {
    StartRoutine(kEngineCall, &Gamemanager::EngineCall);
}

Routine Gamemanager::EngineCall() {
    Enginstartsound->Play();
    co_await Wait(0.05);
    enginsound = true;
    VehicleController::SetEngineSoundGates(engine(), enginsound);
    co_await Wait(0.05);
    Hide(EngineBtn);
    Show(SeatbeltBtn);
    co_await Wait(1.95);
    Hide(SplitOpn);
    Enginstartsound->Stop();
}

void Gamemanager::Seatbelt() {
    StartRoutine(kSeatCall, &Gamemanager::SeatCall);
}

Routine Gamemanager::SeatCall() {
    Hide(SeatbeltBtn);
    Show(Pnlseat);
    co_await Wait(2);
    Hide(Pnlseat);
    BankPoints(engine().prefs(), kSeatbeltPoints);
    Show(playerbtn);
}

void Gamemanager::Horn() {
    StartRoutine(kHorncall, &Gamemanager::Horncall);
}

Routine Gamemanager::Horncall() {
    co_await Wait(4);
    Hornsound->Stop();
}

// ---- pause, end, leaving ----------------------------------------------------------------------

void Gamemanager::Pause() {
    Hide(playerbtn);
    Enable(Countdown(), false);
    SetDrag(VehicleEntry(Player), 5);
    StartRoutine(kpausebtnaddcall, &Gamemanager::pausebtnaddcall);
}

Routine Gamemanager::pausebtnaddcall() {
    co_await Wait(0.1);
    Show(pausepanel);
}

void Gamemanager::Resume() {
    Hide(pausepanel);
    if (ended_) return;  // a finished level keeps its clock stopped and its controls away
    Enable(Countdown(), true);
    Show(playerbtn);
    SetDrag(VehicleEntry(Player), 0.01f);
}

void Gamemanager::EndLevel() {
    if (ended_) return;
    ended_ = true;
    if (TimerSeconds* t = Countdown()) t->Halt();
}

void Gamemanager::fail() {
    if (ended_) {
        Log::Info("Gamemanager: the level has already ended; fail ignored");
        return;
    }
    EndLevel();
    Show(level::ChildAt(allsounds, {1}));
    Hide(level::ChildAt(allsounds, {0}));
    Show(failpanel);
}

bool Gamemanager::BeginLeaving() {
    if (leaving_) return false;
    leaving_ = true;
    return true;
}

void Gamemanager::Next() {
    if (!BeginLeaving()) return;
    if (LevelStatics::Levelno >= kLastLevel) {
        StartRoutine(khomeloading, &Gamemanager::homeloading);
    } else {
        ++LevelStatics::Levelno;
        StartRoutine(knextloading, &Gamemanager::nextloading);
    }
}

void Gamemanager::Retry() {
    if (BeginLeaving()) StartRoutine(knextloading, &Gamemanager::nextloading);
}

void Gamemanager::Home() {
    if (BeginLeaving()) StartRoutine(khomeloading, &Gamemanager::homeloading);
}

void Gamemanager::Restart() {
    if (BeginLeaving()) engine().LoadScene("GamePlay");
}

Routine Gamemanager::nextloading() {
    if (AdsManager::instance) AdsManager::instance->showAdmobInterstitial();
    Show(Loadingpnl);
    co_await Wait(0.01);
}

Routine Gamemanager::homeloading() {
    Show(Loadingpnlhome);
    co_await Wait(0.01);
}

// ---- controls ---------------------------------------------------------------------------------

void Gamemanager::ControlChange() {
    level::ControlChangeStep(engine(), c);
}

void Gamemanager::Update() {
    const int layout = engine().prefs().GetInt(keys::Control);
    GameObject* anchor = layout == 0   ? Breakposition.get()
                         : layout == 1 ? Breakposition1.get()
                                       : nullptr;
    if (!Break || !anchor) return;
    Break->transform().SetPosition(anchor->transform().position());
    Break->transform().SetRotation(anchor->transform().rotation());
}

// ---- designer data ----------------------------------------------------------------------------

void Gamemanager::Fields(FieldVisitor& v) {
    constexpr unsigned kVehicle = kPerVehicle | kRequired;
    constexpr unsigned kLevel = kPerLevel | kRequired;
    Field(v, "Player", Player, kVehicle);
    Field(v, "BonutCam", BonutCam, kVehicle);
    Field(v, "SteerCam", SteerCam, kVehicle);
    Field(v, "Arms", Arms, kVehicle);
    Field(v, "Driver", Driver, kVehicle);
    Field(v, "IndicatorLightsRight", IndicatorLightsRight, kVehicle);
    Field(v, "IndicatorLightsLeft", IndicatorLightsLeft, kVehicle);

    Field(v, "levels", levels, kLevel);
    Field(v, "startpositions", startpositions, kLevel);
    Field(v, "CutScene", CutScene, kLevel);
    Field(v, "RulePnlCutScene", RulePnlCutScene, kLevel);
    Field(v, "Timeline", Timeline, kLevel);
    Field(v, "DurationCutScene", DurationCutScene, kPerLevel);
    Field(v, "Target", Target, kLevel);
    Field(v, "target", target, kPerLevel);

    struct Single {
        const char* name;
        Ref<GameObject>& ref;
    };
    for (const Single& s : {
             Single{"playerbtn", playerbtn},
             Single{"EngineBtn", EngineBtn},
             Single{"SeatbeltBtn", SeatbeltBtn},
             Single{"Pnlseat", Pnlseat},
             Single{"skipbtn", skipbtn},
             Single{"skipbtn_2gb", skipbtn_2gb},
             Single{"SplitOpn", SplitOpn},
             Single{"Splitclose", Splitclose},
             Single{"LeftInPnl", LeftInPnl},
             Single{"rcccam", rcccam},
             Single{"Break", Break},
             Single{"Breakposition", Breakposition},
             Single{"Breakposition1", Breakposition1},
             Single{"pausepanel", pausepanel},
             Single{"failpanel", failpanel},
             Single{"completepanel", completepanel},
             Single{"Loadingpnl", Loadingpnl},
             Single{"Loadingpnlhome", Loadingpnlhome},
             Single{"allsounds", allsounds},
             Single{"soundclip", soundclip},
             Single{"btnsound", btnsound},
             Single{"speedpanel", speedpanel},
             Single{"NoNet", NoNet},
             Single{"FinePnl", FinePnl},
             Single{"RewardPnl", RewardPnl},
             Single{"CoinsAnim", CoinsAnim},
             Single{"SignalSpriteYellow", SignalSpriteYellow},
             Single{"SignalSpriteGreen", SignalSpriteGreen},
             Single{"SignalSpriteRed", SignalSpriteRed},
             Single{"LeftBnt", LeftBnt},
             Single{"RightBtn", RightBtn},
             Single{"ParkingSprite", ParkingSprite},
             Single{"enviormnt", enviormnt},
             Single{"trafficspanr", trafficspanr},
             Single{"instrationdoblline", instrationdoblline},
         })
        Field(v, s.name, s.ref, kRequired);

    Field(v, "levelno", levelno, kRequired);
    Field(v, "GPtext", GPtext, kRequired);
    Field(v, "RewardText", RewardText, kRequired);
    Field(v, "FineText", FineText, kRequired);
    Field(v, "ProfileImage", ProfileImage, kRequired);
    Field(v, "Picture", Picture);
    Field(v, "Reward", Reward);
    Field(v, "Fine", Fine);

    struct Sound {
        const char* name;
        Ref<AudioSource>& ref;
    };
    for (const Sound& s : {
             Sound{"Hornsound", Hornsound},
             Sound{"Enginstartsound", Enginstartsound},
             Sound{"Gearchangesound", Gearchangesound},
             Sound{"ReverseSound", ReverseSound},
             Sound{"StopSound", StopSound},
             Sound{"RoadCrossSound", RoadCrossSound},
             Sound{"SignalVoice", SignalVoice},
             Sound{"SpeedVoice", SpeedVoice},
             Sound{"RightVoice", RightVoice},
             Sound{"LeftVoice", LeftVoice},
             Sound{"U_turnVoice", U_turnVoice},
             Sound{"YieldVoice", YieldVoice},
             Sound{"DontU_turnVoice", DontU_turnVoice},
             Sound{"trfficchallnsound", trfficchallnsound},
             Sound{"EndSound", EndSound},
             Sound{"ChkPointsound", ChkPointsound},
             Sound{"DoubleLineVoice", DoubleLineVoice},
         })
        Field(v, s.name, s.ref, kRequired);
}

void Gamemanager::Operations(OperationTable& t) {
    t.Add("EngineStart", &Gamemanager::EngineStart);
    t.Add("Seatbelt", &Gamemanager::Seatbelt);
    t.Add("Horn", &Gamemanager::Horn);
    t.Add("Pause", &Gamemanager::Pause);
    t.Add("Resume", &Gamemanager::Resume);
    t.Add("Restart", &Gamemanager::Restart);
    t.Add("Retry", &Gamemanager::Retry);
    t.Add("Next", &Gamemanager::Next);
    t.Add("Home", &Gamemanager::Home);
    t.Add("ControlChange", &Gamemanager::ControlChange);
    t.Add("Skip", &Gamemanager::Skip);
    t.Add("CheckRam", &Gamemanager::CheckRam);
    t.Add("CheckNET", &Gamemanager::CheckNET);
    t.Add("instarionadd", &Gamemanager::instarionadd);
    t.Add("fail", &Gamemanager::fail);
}

namespace {
// Rule zones whose settled rule switches their marker, child 0 of their child 0, off.
constexpr std::string_view kMarkedZoneTags[] = {
    "stoplz", "roadwalk", "FineSignal", "IndicatorSign", "IndicatorRight", "YieldInd", "uturn"};
constexpr std::string_view kMarkedZoneName = "NotUTurn";
// The rule zones read messages 0 to 6 of each list.
constexpr std::size_t kMessageCount = 7;
}  // namespace

void Gamemanager::Validate(ValidationContext& ctx) const {
    for (const char* list : {"Reward", "Fine"})
        if (ctx.ListSize(list) < kMessageCount)
            ctx.FieldFault(list, fmt::format("'{}' has {} entries; the rule zones read {}", list,
                                             ctx.ListSize(list), kMessageCount));
    for (std::string_view tag : kMarkedZoneTags)
        for (ObjectView zone : ctx.Tagged(tag)) ctx.RequireChild(zone, {0, 0}, "the zone marker");
    if (ObjectView zone = ctx.FindAny(kMarkedZoneName))
        ctx.RequireChild(zone, {0, 0}, "the zone marker");
    for (ObjectView zone : ctx.Tagged("RewardSignal"))
        ctx.RequireChild(zone, {0}, "the green lamp");
    for (ObjectView zone : ctx.Tagged("roadwalk"))
        ctx.RequireChild(zone, {4}, "the crossing's children 1 to 4");
    ctx.RequireChild(ctx.Ref("enviormnt"), {1}, "the opening gate", "Animator");
    ctx.RequireChild(ctx.Ref("enviormnt"), {2}, "the closed gate");
    ctx.RequireChild(ctx.Ref("allsounds"), {0}, "the in-level sounds");
    ctx.RequireChild(ctx.Ref("allsounds"), {1}, "the end-of-level sound");
    ctx.RequireChild(ctx.Ref("rcccam"), {0, 0}, "the driving camera", "Camera");
    for (ObjectView car : ctx.Refs("Player")) {
        ctx.RequireComponent(car, "Rigidbody", "a player vehicle");
        ctx.RequireChild(car, {2}, "the completion and failure effects 0 to 2");
    }
    for (ObjectView l : ctx.Refs("levels")) {
        ctx.RequireComponent(l, "TimerSeconds", "a level");
        ctx.RequireChild(l, {3}, "the U-turn signs 2 and 3");
    }
    const std::vector<ObjectView> cuts = ctx.Refs("CutScene");
    for (std::size_t L = 0; L < cuts.size(); ++L) {
        ObjectView cut = cuts[L];
        ctx.RequireChild(cut, {0}, "the introduction's objects", "WaypointsFollower");
        ctx.RequireChild(cut, {0, 1}, "the introduction's second view");
        ctx.RequireChild(cut, {0, static_cast<int>(kVehicleCount) + 1}, "the vehicle models");
        if (L == 3) ctx.RequireChild(cut, {2, 3}, "level 3's four objects");
        if (L == 5) ctx.RequireChild(cut, {0, 15}, "level 5's turn signs 14 and 15");
    }
}

}  // namespace ds
