/*
 * Runs a driving-test level from scene start to failure. Start checks that the scene holds the
 * chosen level and vehicle, places the vehicle, then either plays the timed introduction or goes
 * straight to the engine button. From there each press leads on: engine start brings up the
 * seatbelt button, and the seatbelt brings up the driving controls. LevelStatics::Levelno and
 * GarageStatics::CarIndex pick the list entries throughout, so they must be set before the scene
 * starts. The last part names the fields and operations for the scene data and validates the child
 * layouts that the code above reaches by index.
 */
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

// The base keeps the addresses of the counter and the flag, not their values, so a later change to
// Levelno is seen by the next LevelEntry call. "GamePlay" is the scene Restart loads.
Gamemanager::Gamemanager() : LevelManager(LevelStatics::Levelno, enginsound, "GamePlay") {}

// ---- list entries for the chosen level --------------------------------------------------------

GameObject* Gamemanager::CutChild(std::initializer_list<int> path) const {
    // The path is walked down from CutScene[L]: {0, 1} is the second child of its first child.
    return level::ChildAt(LevelEntry(CutScene), path);
}

// Adds the two lists that only this mode indexes by level. CheckPlayable reaches this override
// through the virtual call, so the introduction starts only when both have an entry for the level.
bool Gamemanager::ListsHoldLevelAndVehicle() const {
    const int L = LevelStatics::Levelno;
    return LevelManager::ListsHoldLevelAndVehicle() && level::Has(RulePnlCutScene, L) &&
           level::Has(Timeline, L);
}

// Checks the list before indexing it, because Pause, Resume and EndLevel ask for the countdown
// without checking playable() first. The result is null both for a missing level and for a level
// without a TimerSeconds.
TimerSeconds* Gamemanager::Countdown() const {
    GameObject* l = level::Has(levels, LevelStatics::Levelno) ? LevelEntry(levels).get() : nullptr;
    return l ? l->GetComponent<TimerSeconds>() : nullptr;
}

// ---- scene start ------------------------------------------------------------------------------

void Gamemanager::Start() {
    // Claimed before anything else, so LoadedLevelManager finds this manager even when the level
    // turns out not to be playable.
    instance.Claim(this);
    OpenScene();
    CheckRam();
    HideBannerAndResetControls();
    if (!CheckPlayable()) {
        // A damaged run or a bad static: show nothing of a level the scene does not hold.
        Hide(skipbtn);
        Hide(skipbtn_2gb);
    } else {
        const int L = LevelStatics::Levelno;
        PlaceVehicle();
        // The traffic of the other levels stands from now on: it is never on screen.
        TrafficCar::levelInPlay(engine()) = LevelEntry(levels);
        // Levelno counts from 0 and the label from 1: index 0 reads "1", index 9 reads "10".
        if (levelno) levelno->SetText(std::to_string(L + 1));
        ShowProfilePicture();
        // These are indices, so the levels without an introduction are the ones labelled 5 and 10.
        if (L == 9 || L == 4) {
            DirectSetUp();
        } else {
            Show(skipbtn);
            StartRoutine(kLevelsseencall, &Gamemanager::Levelsseencall);
        }
    }
    // Stands outside the branch, so the sound holders follow the mute settings in an unplayable
    // level too.
    ShowSoundHolders();
}

// Reaches the state the introduction ends in: cut scene away, level, vehicle and engine button on,
// driving camera enabled. It also runs in the middle of an introduction, after a skip; between
// about 6.0 and 8.5 s the rule panel is open, which is why it is hidden here. SplitOpn stays up
// until EngineStartPlayed.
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

// Reads the connection once per call, so NoNet does not follow a later change until CheckNET is
// called again.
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
    // The cut scene and the rule panel are looked up once, before the first wait, so the objects
    // hidden at the end are the ones shown at the beginning.
    const int L = LevelStatics::Levelno;
    const int V = GarageStatics::CarIndex;
    const Ref<GameObject> cut = LevelEntry(CutScene);
    const Ref<GameObject> rulePanel = LevelEntry(RulePnlCutScene);

    Show(SplitOpn);
    Show(cut);
    // Children 0 and 1 of this object are the two views swapped below, so the vehicle models start
    // at child 2: CarIndex 0 shows child 2, CarIndex 3 shows child 5.
    Show(CutChild({0, V + 2}));  // the chosen vehicle's model
    co_await Wait(0.005);
    // The driving camera stays off from here until the cut scene has been hidden; a skip turns it
    // on through DirectSetUp instead.
    Enable(DrivingCamera(), false);
    co_await Wait(0.5);
    Enable(At(Timeline, L).get(), true);
    co_await Wait(1);
    GameObject* set = CutChild({0});
    Enable(set ? set->GetComponent<WaypointsFollower>() : nullptr, true);
    co_await Wait(1);
    Hide(SplitOpn);
    co_await Wait(2.5);
    // Changes from the first view to the second; the opposite pair of calls further down changes
    // back before the last stretch.
    Show(CutChild({0, 1}));
    Hide(CutChild({0, 0}));
    co_await Wait(1);
    Show(rulePanel);
    co_await Wait(2.5);
    Hide(rulePanel);
    // Index 3 only: child 0 gives way to child 1 for 1 s, then to child 2 for 1.5 s. This makes
    // the introduction 2.5 s longer.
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
    // Index 5 only: shows sign 14, then LeftInPnl, and sign 15 during the panel's last second. The
    // waits add up to 9.3 s against 0.8 s in the other branch, so this introduction is 8.5 s
    // longer.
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
    // DurationCutScene sets only the length of this last stretch and comes on top of the fixed
    // waits. Those total 9.305 s for an ordinary level, so an entry of 4 shows Splitclose 13.305 s
    // after the start.
    co_await Wait(At(DurationCutScene, L));
    // Splitclose is up for 3 s; the cut scene goes and the driving camera returns halfway through,
    // while it is still showing.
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

// The skip goes ahead 0.2 s later whether or not there is an ads manager; nothing here waits for a
// result from the ad.
void Gamemanager::Skip() {
    if (AdsManager::instance) AdsManager::instance->ShowAdmobRewardedVideoAd_SKIP();
    StartRoutine(kWaitforad, &Gamemanager::Waitforad);
}

Routine Gamemanager::Waitforad() {
    co_await Wait(0.2);
    skipp();
}

// The routines must stop before DirectSetUp. An introduction still running would go on to swap its
// views, open the rule panel and show Splitclose over a level that is ready to drive. Every other
// routine of this manager stops as well.
void Gamemanager::skipp() {
    StopAllRoutines();  // the introduction, and the Waitforad running this
    DirectSetUp();
}

// ---- engine, seatbelt, horn -------------------------------------------------------------------

void Gamemanager::EngineRunning() {
    Show(SeatbeltBtn);
}

// Runs 2.05 s after the engine button is pressed (0.05 + 0.05 + 1.95 in EngineCall), so the
// overlay outlasts the button by almost two seconds.
void Gamemanager::EngineStartPlayed() {
    Hide(SplitOpn);
}

void Gamemanager::Seatbelt() {
    StartRoutine(kSeatCall, &Gamemanager::SeatCall);
}

// The button goes before the wait, so it cannot be pressed again during it. The points are banked
// only after the 2 s, so a routine stopped earlier banks none; they go to the prefs directly and
// not through the level's Score. The driving controls come last.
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

// Times only the end of the horn: the routine stops Hornsound 4 s after the operation and does not
// start it.
Routine Gamemanager::Horncall() {
    co_await Wait(4);
    Hornsound->Stop();
}

// ---- the countdown ran out -------------------------------------------------------------------

void Gamemanager::fail() {
    // Without this check a countdown that runs out after completion would open the failure panel
    // over the completion panel. Announce drops a second outcome, but it does not keep a panel
    // from opening.
    if (levelEnded()) {
        Log::Info("Gamemanager: the level has already ended; fail ignored");
        return;
    }
    EndLevel();
    EndOfLevelSound();
    ShowFailure(kTimeRanOut);
}

// Neither checks nor ends the level; fail does both before calling it. The reason is set before
// the panel opens, and a scene without FailReason still gets the panel.
void Gamemanager::ShowFailure(std::string_view why) {
    if (Text* t = FailReason.get()) t->SetText(std::string(why));
    Show(failpanel);
    Announce(Outcome::Failed);
}

// ---- brake layout ------------------------------------------------------------------------------

void Gamemanager::Update() {
    // The setting is read on each update, so a changed layout moves the pedal without a reload.
    // Any value other than 0 or 1 has no anchor and leaves the pedal where it is.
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
    LevelManager::Fields(v);
    Field(v, "IndicatorLightsRight", IndicatorLightsRight, kPerVehicle | kRequired);
    Field(v, "IndicatorLightsLeft", IndicatorLightsLeft, kPerVehicle | kRequired);
    Field(v, "RulePnlCutScene", RulePnlCutScene, kPerLevel | kRequired);
    Field(v, "Timeline", Timeline, kPerLevel | kRequired);
    // Not required, and ListsHoldLevelAndVehicle does not look at it, so a playable level may
    // still have no entry here.
    Field(v, "target", target, kPerLevel);

    Required<GameObject>(v, {
                                {"SeatbeltBtn", SeatbeltBtn},
                                {"Pnlseat", Pnlseat},
                                {"skipbtn", skipbtn},
                                {"skipbtn_2gb", skipbtn_2gb},
                                {"SplitOpn", SplitOpn},
                                {"Splitclose", Splitclose},
                                {"LeftInPnl", LeftInPnl},
                                {"Break", Break},
                                {"Breakposition", Breakposition},
                                {"Breakposition1", Breakposition1},
                                {"failpanel", failpanel},
                                {"speedpanel", speedpanel},
                                {"NoNet", NoNet},
                                {"FinePnl", FinePnl},
                                {"RewardPnl", RewardPnl},
                                {"CoinsAnim", CoinsAnim},
                                {"SignalSpriteYellow", SignalSpriteYellow},
                                {"SignalSpriteGreen", SignalSpriteGreen},
                                {"SignalSpriteRed", SignalSpriteRed},
                                {"LeftBnt", LeftBnt},
                                {"RightBtn", RightBtn},
                                {"enviormnt", enviormnt},
                                {"trafficspanr", trafficspanr},
                                {"instrationdoblline", instrationdoblline},
                            });
    Required<Text>(v, {
                          {"levelno", levelno},
                          {"GPtext", GPtext},
                          {"RewardText", RewardText},
                          {"FineText", FineText},
                      });
    // FailReason may be left empty, since ShowFailure tests it. Reward and Fine carry no flag
    // either; Validate checks their length instead.
    Field(v, "FailReason", FailReason);
    Field(v, "Reward", Reward);
    Field(v, "Fine", Fine);
    Required<AudioSource>(v, {
                                 {"StopSound", StopSound},
                                 {"RoadCrossSound", RoadCrossSound},
                                 {"SignalVoice", SignalVoice},
                                 {"SpeedVoice", SpeedVoice},
                                 {"RightVoice", RightVoice},
                                 {"LeftVoice", LeftVoice},
                                 {"U_turnVoice", U_turnVoice},
                                 {"YieldVoice", YieldVoice},
                                 {"DontU_turnVoice", DontU_turnVoice},
                                 {"trfficchallnsound", trfficchallnsound},
                                 {"ChkPointsound", ChkPointsound},
                                 {"DoubleLineVoice", DoubleLineVoice},
                             });
}

// LevelManager's table does not contain EngineStart, so this manager adds it itself, next to the
// operations of its own mode.
void Gamemanager::Operations(OperationTable& t) {
    t.Add("EngineStart", &Gamemanager::EngineStart);
    t.Add("Seatbelt", &Gamemanager::Seatbelt);
    t.Add("Horn", &Gamemanager::Horn);
    LevelManager::Operations(t);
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
    // The highest index read is 6, so a list of six entries is a fault and one of seven passes.
    for (const char* list : {"Reward", "Fine"})
        if (ctx.ListSize(list) < kMessageCount)
            ctx.FieldFault(list, fmt::format("'{}' has {} entries; the rule zones read {}", list,
                                             ctx.ListSize(list), kMessageCount));
    for (std::string_view tag : kMarkedZoneTags)
        for (ObjectView zone : ctx.Tagged(tag)) ctx.RequireChild(zone, {0, 0}, "the zone marker");
    // This zone is found by name instead of tag, and a scene without it is not a fault.
    if (ObjectView zone = ctx.FindAny(kMarkedZoneName))
        ctx.RequireChild(zone, {0, 0}, "the zone marker");
    for (ObjectView zone : ctx.Tagged("RewardSignal"))
        ctx.RequireChild(zone, {0}, "the green lamp");
    // Children are numbered without gaps, so requiring child 4 covers children 1 to 3 too. The
    // checks on Player and levels below rely on the same thing.
    for (ObjectView zone : ctx.Tagged("roadwalk"))
        ctx.RequireChild(zone, {4}, "the crossing's children 1 to 4");
    ctx.RequireChild(ctx.Ref("enviormnt"), {1}, "the opening gate", "Animator");
    ctx.RequireChild(ctx.Ref("enviormnt"), {2}, "the closed gate");
    LevelManager::Validate(ctx);
    for (ObjectView car : ctx.Refs("Player"))
        ctx.RequireChild(car, {2}, "the completion and failure effects 0 to 2");
    for (ObjectView l : ctx.Refs("levels")) {
        ctx.RequireComponent(l, "TimerSeconds", "a level");
        ctx.RequireChild(l, {3}, "the U-turn signs 2 and 3");
    }
    const std::vector<ObjectView> cuts = ctx.Refs("CutScene");
    for (std::size_t L = 0; L < cuts.size(); ++L) {
        ObjectView cut = cuts[L];
        ctx.RequireChild(cut, {0}, "the introduction's objects", "WaypointsFollower");
        ctx.RequireChild(cut, {0, 1}, "the introduction's second view");
        // Mirrors the V + 2 in Levelsseencall: the last vehicle, kVehicleCount - 1, is child
        // kVehicleCount + 1. With five vehicles that is child 6.
        ctx.RequireChild(cut, {0, static_cast<int>(kVehicleCount) + 1}, "the vehicle models");
        // These two checks repeat the level indices and child numbers written out in
        // Levelsseencall, so a change there needs the same change here.
        if (L == 3) ctx.RequireChild(cut, {2, 3}, "level 3's four objects");
        if (L == 5) ctx.RequireChild(cut, {0, 15}, "level 5's turn signs 14 and 15");
    }
}

}  // namespace ds
