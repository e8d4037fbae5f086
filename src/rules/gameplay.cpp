/*
 * Judges driving against a level's trigger zones and turns the verdicts into points and notices. A
 * trigger event stores its zone in Colliders and runs the table rows whose tag or name matches; a
 * row acts at once or starts a timed routine that decides later. The flags stop, stay and
 * YieldIndic tie an enter row to its pending check and its leave row, and whichever verdict comes
 * first clears the flag. outcome_ lets one completion or failure through, and a routine then plays
 * out the ending. Rows rely on the dispatcher having found a manager; routines look it up again
 * after a wait before using it.
 */
#include "rules/gameplay.h"

#include <string>

#include "core/bank.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/timers.h"
#include "platform/physics/camera.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/traffic.h"
#include "platform/widgets/tween.h"
#include "platform/widgets/ui.h"
#include "rules/checked.h"
#include "scene/validate.h"

namespace ds {

using namespace rules;

// ---- the tables ---------------------------------------------------------------------------------

struct Gameplay::Row {
    // Compared whole, so the tag "uturnReward" runs its own row and not the one for "uturn".
    std::string_view key;
    bool byName;  // the zone object's name, else its tag
    void (Gameplay::*act)();
};

// Enter dispatch, in order; every row is tested.
const Gameplay::Row Gameplay::kEnter[] = {
    {"Complete", false, &Gameplay::EnterComplete},
    {"Arrowcollid", false, &Gameplay::EnterArrowcollid},
    {"stoplz", false, &Gameplay::EnterStoplz},
    {"roadwalk", false, &Gameplay::EnterRoadwalk},
    {"IndicatorSign", false, &Gameplay::EnterIndicatorSign},
    {"IndicatorRight", false, &Gameplay::EnterIndicatorRight},
    {"userightInd", true, &Gameplay::EnterUseRightInd},
    {"useleftInd", true, &Gameplay::EnterUseLeftInd},
    {"plzstoppanel", true, &Gameplay::EnterPlzStopPanel},
    {"stoppeople", false, &Gameplay::EnterStopPeople},
    {"signalsinstration", true, &Gameplay::EnterSignalsInstration},
    {"FineSignal", false, &Gameplay::EnterFineSignal},
    {"RewardSignal", false, &Gameplay::EnterRewardSignal},
    {"YellowSignal", false, &Gameplay::EnterYellowSignal},
    {"uturn", false, &Gameplay::EnterUturn},
    {"uturnReward", false, &Gameplay::EnterUturnReward},
    {"uturnFine", false, &Gameplay::EnterUturnFine},
    {"YieldInd", false, &Gameplay::EnterYieldInd},
    {"NotUTurn", true, &Gameplay::EnterNotUTurn},
    {"finish", false, &Gameplay::EnterFinish},
    {"gateopen", false, &Gameplay::EnterGateOpen},
};

// Leave dispatch, in order, all by tag; a zone whose tag is not here does nothing on leave.
const Gameplay::Row Gameplay::kLeave[] = {
    {"gateopen", false, &Gameplay::LeaveGateOpen},
    {"stoplz", false, &Gameplay::LeaveStoplz},
    {"roadwalk", false, &Gameplay::LeaveRoadwalk},
    {"FineSignal", false, &Gameplay::LeaveFineSignal},
    {"RewardSignal", false, &Gameplay::LeaveRewardSignal},
    {"YellowSignal", false, &Gameplay::LeaveYellowSignal},
    {"IndicatorSign", false, &Gameplay::LeaveIndicatorSign},
    {"IndicatorRight", false, &Gameplay::LeaveIndicatorRight},
    {"YieldInd", false, &Gameplay::LeaveYieldInd},
};

namespace {

// N is deduced from the table, so a row added to either table appears in its key list without a
// count to update.
template <std::size_t N>
std::vector<Gameplay::RowKey> KeysOf(const auto(&rows)[N]) {
    std::vector<Gameplay::RowKey> out;
    for (const auto& r : rows) out.push_back({r.key, r.byName});
    return out;
}

}  // namespace

std::vector<Gameplay::RowKey> Gameplay::EnterKeys() {
    return KeysOf(kEnter);
}
std::vector<Gameplay::RowKey> Gameplay::LeaveKeys() {
    return KeysOf(kLeave);
}

// ---- lifecycle, per frame, dispatch -------------------------------------------------------------

void Gameplay::Start() {
    // Puts game time back to normal speed, whatever scale was in force before this object started.
    engine().SetTimeScale(1);
    instance.Claim(this);
    stay = stop = YieldIndic = false;
}

// Looks the manager up afresh on each call, so callers notice when it goes. The flag keeps the
// error to one log, which matters because Update asks every frame.
Gamemanager* Gameplay::GM() const {
    Gamemanager* gm = Gamemanager::instance.get();
    if (!gm && !warnedNoManager_) {
        warnedNoManager_ = true;
        Log::Error("Gameplay on '{}': no level manager in the scene; its rules do nothing",
                   gameObject().Path());
    }
    return gm;
}

// Indexed by GarageStatics::CarIndex, as are the indicator lights in IndicatorOn, so those lists
// must keep the same vehicle order. The result can be null, and callers pass it on to
// null-tolerant helpers.
GameObject* Gameplay::Vehicle() const {
    Gamemanager* gm = GM();
    return gm ? At(gm->Player, GarageStatics::CarIndex).get() : nullptr;
}

GameObject* Gameplay::LevelRoot() const {
    Gamemanager* gm = GM();
    return gm ? At(gm->levels, LevelStatics::Levelno).get() : nullptr;
}

// Reads the controller on this component's own object, not on Vehicle().
float Gameplay::SpeedKmh() const {
    if (auto* car = gameObject().GetComponent<VehicleController>()) return car->speed();
    if (!warnedNoVehicle_) {
        warnedNoVehicle_ = true;
        Log::Error("Gameplay on '{}': no VehicleController on its object; speed reads 0",
                   gameObject().Path());
    }
    return 0;
}

void Gameplay::Update() {
    Gamemanager* gm = GM();
    if (!gm) return;
    // Refreshed from the saved total every frame, so no rule has to touch the label after changing
    // that total.
    if (gm->GPtext) gm->GPtext->SetText(std::to_string(engine().prefs().GetInt(keys::TotalScore)));
    const float kmh = SpeedKmh();
    // A one-shot check requested by Finishcall. A speed of exactly kSpeedLimitKmh is fined and
    // anything below it is rewarded. The flag drops after the verdict; without a manager Update
    // has already returned, so the request stays pending.
    if (SpeedCal) {
        if (kmh >= kSpeedLimitKmh) {
            Gamemanager::BrakeScore -= kFinePoints;
            Show(gm->FinePnl);
            SetFineText(2);
            StartRoutine(kFinecall, &Gameplay::Finecall);
        } else if (kmh < kSpeedLimitKmh) {
            Gamemanager::Score += kRewardPoints;
            Show(gm->RewardPnl);
            SetRewardText(2);
            StartReward(Colliders);
        }
        SpeedCal = false;
    }
    // Started again only once it has finished, so the prompt is heard whole.
    if (kmh >= kSpeedPromptLowKmh && kmh <= kSpeedPromptHighKmh)
        if (AudioSource* voice = gm->SpeedVoice.get(); voice && !voice->isPlaying()) voice->Play();
}

void Gameplay::OnTriggerEnter(const TriggerInfo& info) {
    // Set before any row runs, because the rows and the routines they start take their zone from
    // here. A trigger that matches no row replaces it too, which is why delayed checks keep their
    // own reference.
    Colliders = info.other;
    if (!GM()) return;
    for (const Row& r : kEnter)
        if ((r.byName ? info.name : info.tag) == r.key) (this->*r.act)();
}

void Gameplay::OnTriggerExit(const TriggerInfo& info) {
    // The zone being left becomes the current one, so DisableZone and ZoneMarkerOff in the leave
    // rows act on it even if another zone was entered in the meantime.
    Colliders = info.other;
    if (!GM()) return;
    for (const Row& r : kLeave)
        if (info.tag == r.key) (this->*r.act)();
}

void Gameplay::failcal() {
    // Goes through StartFailure, so a call after the outcome is decided is logged and changes
    // nothing.
    StartFailure("failcal");
}

void Gameplay::EventCall(std::string) {}

void Gameplay::Operations(OperationTable& t) {
    t.Add("failcal", &Gameplay::failcal);
    t.Add("EventCall", &Gameplay::EventCall);
}

// ---- composite steps ----------------------------------------------------------------------------

void Gameplay::SetRewardText(int k) {
    // The index picks the rule's message, and SetFineText uses the same numbering: 0 stop, 1
    // crossing, 2 signal or speed, 3 left indicator, 4 right indicator, 5 U-turn, 6 yield. With a
    // list of five entries, 0 to 4 work, while 5 leaves the previous message standing.
    Gamemanager* gm = GM();
    Text* text = gm ? gm->RewardText.get() : nullptr;
    if (!text) return;
    if (Has(gm->Reward, k))
        text->SetText(At(gm->Reward, k));
    else
        (void)At(gm->Reward, k);  // logs the short list once; the text stays
}

void Gameplay::SetFineText(int k) {
    Gamemanager* gm = GM();
    Text* text = gm ? gm->FineText.get() : nullptr;
    if (!text) return;
    if (Has(gm->Fine, k))
        text->SetText(At(gm->Fine, k));
    else
        (void)At(gm->Fine, k);
}

// Shows the message and panel; RewardCall adds the points two seconds later. The manager is used
// unchecked, so call this only where one is known to exist.
void Gameplay::RewardNotice(int k) {
    SetRewardText(k);
    Show(GM()->RewardPnl);
    StartReward(Colliders);
}

// The zone is a parameter rather than read from Colliders, so a delayed check settles the zone it
// judged even if the vehicle has entered another since.
void Gameplay::StartReward(const Ref<GameObject>& zone) {
    StartRoutine(kRewardCall, &Gameplay::RewardCall, zone);
}

// Takes no points itself: the caller chooses between TotalScorePenalty and lowering BrakeScore
// alone.
void Gameplay::FineNotice(int k) {
    SetFineText(k);
    Show(GM()->FinePnl);
    StartRoutine(kFinecall, &Gameplay::Finecall);
}

// Used for the stop, crossing, red signal and yield fines. The U-turn, indicator and speed fines
// lower BrakeScore only.
void Gameplay::TotalScorePenalty() {
    Gamemanager::BrakeScore -= kFinePoints;
    BankPoints(engine().prefs(), -kFinePoints);
}

// Sets all three sprites on every call, so changing from one light to another needs no clearing
// first, and three false values blank the display.
void Gameplay::Signals(bool green, bool red, bool yellow) {
    Gamemanager* gm = GM();
    SetActive(gm->SignalSpriteGreen, green);
    SetActive(gm->SignalSpriteRed, red);
    SetActive(gm->SignalSpriteYellow, yellow);
}

void Gameplay::DisableZone() {
    SetColliderEnabled(Colliders, false);
}

// The path {0, 0} means the first child of the zone's first child, so child 0 itself and its other
// children stay as they are.
void Gameplay::ZoneMarkerOff(const Ref<GameObject>& zone) {
    Hide(ChildAt(zone, {0, 0}));
}

bool Gameplay::Undecided(const Ref<GameObject>& zone) {
    // Every verdict disables its zone's collider, so a zone still enabled has had none.
    const BoxCollider* c = ColliderOf(zone);
    // A zone without a box collider counts as undecided, since it has nothing to disable. A zone
    // that no longer exists does not, so a check pending on it ends without a verdict.
    return zone && (!c || c->enabled());
}

// The light object's active state is the indicator's state. A missing light reads as off, and so
// does one under an inactive parent. Needs a manager.
bool Gameplay::IndicatorOn(bool left) const {
    Gamemanager* gm = GM();
    const auto& lights = left ? gm->IndicatorLightsLeft : gm->IndicatorLightsRight;
    GameObject* light = At(lights, GarageStatics::CarIndex).get();
    return light && light->activeInHierarchy();
}

// ---- enter rows ---------------------------------------------------------------------------------

void Gameplay::EnterComplete() {
    // The routine starts only if the completion was granted, so a second spot cannot run the
    // ending again.
    if (BeginCompletion("a parking spot")) StartRoutine(kCompCall, &Gameplay::CompCall);
}

void Gameplay::EnterArrowcollid() {
    // The zone stops being a trigger and becomes a solid collider; an object without a box
    // collider is left alone.
    if (BoxCollider* c = ColliderOf(Colliders)) c->SetTrigger(false);
}

void Gameplay::EnterStoplz() {
    // Opens a race between waiting and leaving. If stop is still set after kStopCheckSeconds,
    // Stoplzcall rewards the vehicle; if it leaves sooner, LeaveStoplz fines it.
    stop = true;
    StartRoutine(kStoplzcall, &Gameplay::Stoplzcall);
}

void Gameplay::EnterRoadwalk() {
    stay = true;
    // Children 3 and 4 take the place of 1 and 2. After a reward, Roadwalkcall hides 3 and 4 again
    // ten seconds later.
    Hide(ChildAt(Colliders, {1}));
    Hide(ChildAt(Colliders, {2}));
    Show(ChildAt(Colliders, {3}));
    Show(ChildAt(Colliders, {4}));
    StartRoutine(kRoadwalkcall, &Gameplay::Roadwalkcall);
}

// The first of two chances. With the indicator already on, the reward disables the zone and no
// leave verdict follows; with it off, only the voice plays and IndicatorLeave decides on the way
// out.
void Gameplay::IndicatorEnter(bool left) {
    Gamemanager* gm = GM();
    Play(left ? gm->LeftVoice : gm->RightVoice);
    if (!IndicatorOn(left)) return;
    ZoneMarkerOff(Colliders);
    RewardNotice(left ? 3 : 4);
}

void Gameplay::EnterIndicatorSign() {
    IndicatorEnter(true);
}

void Gameplay::EnterIndicatorRight() {
    IndicatorEnter(false);
}

void Gameplay::EnterUseRightInd() {
    SetAnimatorEnabled(GM()->RightBtn, true);
    StartRoutine(kIndRightBarCall, &Gameplay::IndRightBarCall);
}

void Gameplay::EnterUseLeftInd() {
    Gamemanager* gm = GM();
    Show(gm->LeftBnt);
    SetAnimatorEnabled(gm->LeftBnt, true);
    StartRoutine(kIndLeftBarCall, &Gameplay::IndLeftBarCall);
}

void Gameplay::EnterPlzStopPanel() {
    Play(GM()->StopSound);
    StartRoutine(kStopBarCall, &Gameplay::StopBarCall);
}

void Gameplay::EnterStopPeople() {
    Play(GM()->RoadCrossSound);
    StartRoutine(kRoadCrossBarCall, &Gameplay::RoadCrossBarCall);
}

void Gameplay::EnterSignalsInstration() {
    Play(GM()->SignalVoice);
    StartRoutine(kSignalBarCall, &Gameplay::SignalBarCall);
}

// Only shows the red light. The penalty waits for LeaveFineSignal, so standing in the zone costs
// nothing.
void Gameplay::EnterFineSignal() {
    Signals(false, true, false);
}

void Gameplay::EnterRewardSignal() {
    Signals(true, false, false);
}

void Gameplay::EnterYellowSignal() {
    Signals(false, false, true);
}

void Gameplay::EnterUturn() {
    Play(GM()->U_turnVoice);
    StartRoutine(kUturnBarCall, &Gameplay::UturnBarCall);
}

void Gameplay::EnterUturnReward() {
    Gamemanager* gm = GM();
    // The index counts children of the current level's root, so levels using this zone must keep
    // that child order. EnterUturnFine relies on child 3 in the same way.
    Hide(ChildAt(LevelRoot(), {2}));
    Show(gm->RewardPnl);
    SetRewardText(5);
    Gamemanager::Score += kRewardPoints;
    StartReward(Colliders);
}

void Gameplay::EnterUturnFine() {
    Gamemanager* gm = GM();
    Hide(ChildAt(LevelRoot(), {3}));
    // A reward panel may still be up from an earlier zone; closing it keeps the two notices from
    // showing together.
    Hide(gm->RewardPnl);
    Show(gm->FinePnl);
    SetFineText(5);
    Gamemanager::BrakeScore -= kFinePoints;  // the saved total is not touched
    StartRoutine(kFinecall, &Gameplay::Finecall);
}

void Gameplay::EnterYieldInd() {
    // The same race as at a stop zone: Yieldcall rewards a vehicle still here after
    // kYieldCheckSeconds, and LeaveYieldInd fines one that left before.
    YieldIndic = true;
    Play(GM()->YieldVoice);
    StartRoutine(kYieldcall, &Gameplay::Yieldcall);
}

void Gameplay::EnterNotUTurn() {
    Play(GM()->DontU_turnVoice);
    StartRoutine(kDontUturnBarCall, &Gameplay::DontUturnBarCall);
}

void Gameplay::EnterFinish() {
    // Comes before any change, so a finish line reached after the outcome is decided leaves the
    // button and the countdown as they were.
    if (!BeginCompletion("the finish line")) return;
    Gamemanager* gm = GM();
    Hide(gm->playerbtn);
    Enable(gm->Countdown(), false);
    StartRoutine(kFinishcall, &Gameplay::Finishcall);
}

void Gameplay::EnterGateOpen() {
    SwingGate(true);
}

// ---- leave rows ---------------------------------------------------------------------------------

void Gameplay::LeaveGateOpen() {
    SwingGate(false);
}

// The open gate (child 1 of the environment, animated) and the closed one (child 2) swap.
void Gameplay::SwingGate(bool open) {
    Gamemanager* gm = GM();
    GameObject* gate = ChildAt(gm->enviormnt, {1});
    SetActive(gate, open);
    SetAnimatorEnabled(gate, open);
    SetActive(ChildAt(gm->enviormnt, {2}), !open);
}

void Gameplay::LeaveStoplz() {
    // A rewarded zone does not get here, because RewardCall has disabled its collider and a
    // disabled one reports no leave. Clearing stop makes a Stoplzcall that is still waiting end
    // without a reward.
    stop = false;
    TotalScorePenalty();
    DisableZone();
    ZoneMarkerOff(Colliders);
    FineNotice(0);
}

void Gameplay::LeaveRoadwalk() {
    // Clearing stay ends a pending Roadwalkcall at whichever of its two tests comes next.
    stay = false;
    TotalScorePenalty();
    DisableZone();
    ZoneMarkerOff(Colliders);
    FineNotice(1);
}

void Gameplay::LeaveFineSignal() {
    Signals(false, false, false);
    TotalScorePenalty();
    DisableZone();
    ZoneMarkerOff(Colliders);
    FineNotice(2);
}

void Gameplay::LeaveRewardSignal() {
    Gamemanager* gm = GM();
    // No points are added here: RewardCall credits them and later hides the coins together with
    // the panel.
    SetRewardText(2);
    Show(gm->RewardPnl);
    Hide(ChildAt(Colliders, {0}));
    Show(gm->CoinsAnim);
    Signals(false, false, false);
    StartReward(Colliders);
}

// Gives no verdict: a yellow zone neither costs nor earns points, and it stays enabled for another
// pass.
void Gameplay::LeaveYellowSignal() {
    Signals(false, false, false);
}

void Gameplay::IndicatorLeave(bool left) {
    const int k = left ? 3 : 4;
    // Decides for a zone entered with the indicator off. On the left side, a light switched on
    // inside the zone gives RewardNotice(3), and one still off gives FineNotice(3).
    if (!IndicatorOn(left)) {
        FineNotice(k);
        Gamemanager::BrakeScore -= kFinePoints;  // the saved total is not touched
    } else {
        RewardNotice(k);
        Gamemanager::Score += kRewardPoints;
    }
}

void Gameplay::LeaveIndicatorSign() {
    IndicatorLeave(true);
}

void Gameplay::LeaveIndicatorRight() {
    IndicatorLeave(false);
}

void Gameplay::LeaveYieldInd() {
    // This row does not call DisableZone itself; the Finecall started by FineNotice disables the
    // zone.
    YieldIndic = false;
    TotalScorePenalty();
    ZoneMarkerOff(Colliders);
    FineNotice(6);
}

// ---- prompt routines ----------------------------------------------------------------------------
// Each settles its prompt zone, so the prompt is given once, and stops a voice 2.5 s later.
// A routine re-reads the manager after each wait: the scene may have changed around it.

Routine Gameplay::StopBarCall() {
    DisableZone();
    co_await Wait(2.5);
    if (Gamemanager* gm = GM()) {
        Stop(gm->StopSound);
        // This prompt also cuts off a yield voice that is still playing.
        Stop(gm->YieldVoice);
    }
}

// Not a coroutine itself: it hands back the shared one. The voice travels as a pointer to member,
// so the sound is read from whichever manager exists after the wait.
Routine Gameplay::RoadCrossBarCall() {
    return VoicePromptCall(&Gamemanager::RoadCrossSound);
}

Routine Gameplay::IndLeftBarCall() {
    return IndicatorPromptCall(&Gamemanager::LeftBnt, &Gamemanager::LeftVoice);
}

Routine Gameplay::IndRightBarCall() {
    return IndicatorPromptCall(&Gamemanager::RightBtn, &Gamemanager::RightVoice);
}

Routine Gameplay::SignalBarCall() {
    return VoicePromptCall(&Gamemanager::SignalVoice);
}

Routine Gameplay::UturnBarCall() {
    return UturnPromptCall(&Gamemanager::U_turnVoice);
}

Routine Gameplay::DontUturnBarCall() {
    return UturnPromptCall(&Gamemanager::DontU_turnVoice);
}

Routine Gameplay::VoicePromptCall(VoiceField voice) {
    DisableZone();
    co_await Wait(2.5);
    if (Gamemanager* gm = GM()) Stop(gm->*voice);
}

// The indicator's button, pulsing since the zone was entered, comes back to rest.
Routine Gameplay::IndicatorPromptCall(Ref<GameObject> Gamemanager::*button, VoiceField voice) {
    DisableZone();
    co_await Wait(2.5);
    if (Gamemanager* gm = GM()) {
        const Ref<GameObject>& b = gm->*button;
        // Set explicitly, because an animator switched off in mid-pulse can leave the button at an
        // in-between size.
        if (b) b->transform().SetLocalScale(Vec3::One());
        SetAnimatorEnabled(b, false);
        Stop(gm->*voice);
    }
}

// The U-turn prompts settle their own zone after the short wait, not one entered meanwhile.
Routine Gameplay::UturnPromptCall(VoiceField voice) {
    const Ref<GameObject> zone = Colliders;
    ZoneMarkerOff(zone);
    co_await Wait(0.01);
    SetColliderEnabled(zone, false);
    co_await Wait(2.5);
    if (Gamemanager* gm = GM()) Stop(gm->*voice);
}

// ---- pending rule checks ------------------------------------------------------------------------
// Each check decides on the zone that started it: a verdict on another zone, or a reward for a
// zone the vehicle has already been fined for leaving, would be wrong.

Routine Gameplay::Stoplzcall() {
    const Ref<GameObject> zone = Colliders;
    co_await Wait(kStopCheckSeconds);
    Gamemanager* gm = GM();
    // The check is dropped if the vehicle has left, the zone has had its verdict, or the manager
    // is gone. The flag alone is not enough: leaving this zone clears stop, but entering another
    // stop zone within the wait sets it again, and only the collider then tells the two apart.
    if (!stop || !Undecided(zone) || !gm) co_return;
    ZoneMarkerOff(zone);
    SetRewardText(0);
    Show(gm->RewardPnl);
    Show(gm->CoinsAnim);
    stop = false;
    StartReward(zone);
}

Routine Gameplay::Yieldcall() {
    const Ref<GameObject> zone = Colliders;
    co_await Wait(kYieldCheckSeconds);
    Gamemanager* gm = GM();
    if (!YieldIndic || !Undecided(zone) || !gm) co_return;
    SetRewardText(6);
    Show(gm->RewardPnl);
    ZoneMarkerOff(zone);
    Show(gm->CoinsAnim);
    YieldIndic = false;
    StartReward(zone);
}

Routine Gameplay::Roadwalkcall() {
    const Ref<GameObject> zone = Colliders;
    // A vehicle gone by the first check ends the routine early. The reward requires staying for
    // both waits added together.
    co_await Wait(kCrossingFirstCheckSeconds);
    if (!stay || !Undecided(zone)) co_return;
    co_await Wait(kCrossingSecondCheckSeconds);
    Gamemanager* gm = GM();
    // Tested again: a vehicle that left in between has been fined, and is not rewarded too.
    if (!stay || !Undecided(zone) || !gm) co_return;
    stay = false;
    SetRewardText(1);
    Show(gm->RewardPnl);
    ZoneMarkerOff(zone);
    Show(gm->CoinsAnim);
    StartReward(zone);
    // Longer than the two seconds of RewardCall, so the notice has closed before the children
    // disappear.
    co_await Wait(10);
    Hide(ChildAt(zone, {3}));
    Hide(ChildAt(zone, {4}));
}

// ---- notices ------------------------------------------------------------------------------------

Routine Gameplay::RewardCall(Ref<GameObject> zone) {
    // Done before the wait, so driving out while the panel is up cannot bring a fine for a zone
    // just rewarded.
    SetColliderEnabled(zone, false);
    co_await Wait(2);
    Gamemanager* gm = GM();
    // Without a manager after the wait, neither Score nor the saved total is credited.
    if (!gm) co_return;
    Hide(gm->RewardPnl);
    Gamemanager::Score += kRewardPoints;
    BankPoints(engine().prefs(), kRewardPoints);
    Hide(gm->CoinsAnim);
}

Routine Gameplay::Finecall() {
    // Acts on the zone current when the routine starts; the wait after it only times the panel.
    DisableZone();
    co_await Wait(2);
    if (Gamemanager* gm = GM()) Hide(gm->FinePnl);
}

// ---- completion and failure ---------------------------------------------------------------------

bool Gameplay::BeginCompletion(std::string_view cause) {
    Gamemanager* gm = GM();
    // A level ends once: a second completion zone (a bay just past the finish line) would
    // restart the end sound and open the panel again.
    if (outcome_ == Outcome::Completing) {
        Log::Info("Gameplay: {} reached while the level is completing; no second completion",
                  cause);
        return false;
    }
    // levelEnded() also catches an end decided outside this component, which outcome_ does not
    // record.
    if (outcome_ == Outcome::Failing || gm->levelEnded()) {
        Log::Info("Gameplay: {} reached after the level failed; no completion", cause);
        return false;
    }
    outcome_ = Outcome::Completing;
    gm->EndLevel();
    return true;
}

bool Gameplay::BeginFailure(std::string_view cause) {
    Gamemanager* gm = GM();
    // Tested here, unlike in BeginCompletion, because a failure can be requested through
    // Operations and not only from a trigger row.
    if (!gm) return false;
    if (outcome_ != Outcome::None || gm->levelEnded()) {
        Log::Info("Gameplay: {} after the level's outcome was decided; no failure", cause);
        return false;
    }
    outcome_ = Outcome::Failing;
    gm->EndLevel();
    return true;
}

bool Gameplay::StartFailure(std::string_view cause, std::string_view why) {
    if (!BeginFailure(cause)) return false;
    // Stored only once the failure is granted, so a refused second one cannot replace the reason.
    // Failsencall reads it at its very end.
    failWhy_ = why;
    StartRoutine(kFailsencall, &Gameplay::Failsencall);
    return true;
}

// Slows the vehicle by raising its drag while this object glides to its final pose. Both lists are
// indexed by level number: Target holds the objects to move to, target the headings in degrees.
// With target[3] at 90, level 3 turns to a yaw of 90 during the same 1.2 s as the move. A gap in
// one list does not stop the other half.
void Gameplay::EaseIntoPlace() {
    Gamemanager* gm = GM();
    SetDrag(Vehicle(), 5.5f);
    const int L = LevelStatics::Levelno;
    if (GameObject* target = At(gm->Target, L).get())
        Tween::Move(gameObject(), target->transform().position(), 1.2f).SetEase(Ease::InOutSine);
    if (Has(gm->target, L))
        Tween::Rotate(gameObject(), {0, gm->target[static_cast<std::size_t>(L)], 0}, 1.2f)
            .SetEase(Ease::OutQuad);
    else
        (void)At(gm->target, L);  // logs the short list
}

void Gameplay::SaveAndShowCompletion() {
    Gamemanager* gm = GM();
    gm->EndOfLevelSound();
    engine().prefs().SetInt(keys::LevelAd(LevelStatics::Levelno), 1);
    gm->ShowCompletion();
}

// The spot's own zone: a wheel stop reached during the short wait is not the spot.
Routine Gameplay::CompCall() {
    const Ref<GameObject> zone = Colliders;
    co_await Wait(0.01);
    Gamemanager* gm = GM();
    if (!gm) co_return;
    Hide(ChildAt(zone, {1}));
    EaseIntoPlace();
    GameObject* spot = ChildAt(zone, {0});
    // Turns the spot opaque green; a missing child or sprite is skipped and the ending goes on.
    if (auto* sprite = spot ? spot->GetComponent<SpriteRenderer>() : nullptr)
        sprite->SetColor({0, 255, 0, 255});
    co_await Wait(1);
    // The manager may go during a wait, so the pointer is fetched again and the routine ends if
    // there is none. The waits of 0.01, 1 and 2 s put the completion panel about 3 s after the
    // spot is reached.
    if (!(gm = GM())) co_return;
    Show(gm->ParkingSprite);
    Play(gm->EndSound);
    co_await Wait(2);
    if (!(gm = GM())) co_return;
    Hide(gm->ParkingSprite);
    Stop(gm->EndSound);
    SaveAndShowCompletion();
}

Routine Gameplay::Finishcall() {
    // Only levels 2 to 6 and 8 have their finishing speed judged. Level 7, for example, goes
    // straight on to easing into place.
    switch (LevelStatics::Levelno) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
            SpeedCal = true;  // judged by the next per-frame update
            break;
        default:
            break;
    }
    EaseIntoPlace();
    // Slightly longer than the 1.2 s tweens, so the move is over before the driving camera is
    // switched off.
    co_await Wait(1.3);
    Gamemanager* gm = GM();
    if (!gm) co_return;
    Show(ChildAt(Vehicle(), {0}));
    Enable(gm->DrivingCamera(), false);
    Play(gm->EndSound);
    co_await Wait(2);
    if (!(gm = GM())) co_return;
    Stop(gm->EndSound);
    // Undoes the Show made before the wait. The vehicle is looked up again rather than kept as a
    // plain pointer across it.
    Hide(ChildAt(Vehicle(), {0}));
    SaveAndShowCompletion();
}

Routine Gameplay::Failsencall() {
    Gamemanager* gm = GM();
    GameObject* car = Vehicle();
    // Start of a ten-second sequence: Splitclose shows at 0 s, SplitOpn replaces it at 3 s and
    // goes at 7 s, and the failure panel opens at 10 s.
    SetDrag(car, 10);
    Hide(gm->playerbtn);
    Show(gm->Splitclose);
    Hide(gm->trafficspanr);
    Show(ChildAt(car, {0}));
    Enable(gm->DrivingCamera(), false);
    if (GameObject* traffic = FindTrafficContainer(engine()))
        traffic->SetActive(false);
    else
        Log::Warn("Gameplay: no active '{}' to stop; the failure goes on without it",
                  kTrafficCarsContainer);
    co_await Wait(3);
    if (!(gm = GM())) co_return;
    // Refreshed along with the manager, because the pointer taken before the wait may no longer be
    // valid.
    car = Vehicle();
    Hide(gm->Splitclose);
    Show(gm->SplitOpn);
    Hide(ChildAt(car, {0}));
    Show(ChildAt(car, {1}));
    Show(ChildAt(car, {2}));
    Play(gm->trfficchallnsound);
    co_await Wait(4);
    if (!(gm = GM())) co_return;
    Hide(gm->SplitOpn);
    Stop(gm->trfficchallnsound);
    co_await Wait(3);
    if (!(gm = GM())) co_return;
    Hide(ChildAt(Vehicle(), {2}));
    Enable(gm->Countdown(), false);
    gm->EndOfLevelSound();
    gm->ShowFailure(failWhy_);
}

// ---- scene checks -------------------------------------------------------------------------------

void Gameplay::Validate(ValidationContext& ctx) const {
    if (!FirstOfItsKind(ctx)) return;
    // Every rule zone settles through its box collider.
    auto needsCollider = [&](ObjectView zone) {
        ctx.RequireComponent(zone, "BoxCollider", "a rule zone");
    };
    // Walking kEnter alone is enough, since every tag in kLeave has a row here too.
    for (const Row& r : kEnter) {
        if (r.byName) {
            if (ObjectView zone = ctx.FindAny(r.key)) needsCollider(zone);
        } else {
            for (ObjectView zone : ctx.Tagged(r.key)) needsCollider(zone);
        }
    }
    for (ObjectView zone : ctx.Tagged("Complete")) {
        // CompCall reaches these children by index, colouring 0 and hiding 1, so their order
        // matters.
        ctx.RequireChild(zone, {0}, "the parking spot's sprite", "SpriteRenderer");
        ctx.RequireChild(zone, {1}, "the parking spot's arrow");
    }
    // The routines act on the zone entered last, so two zones in one place mix up their rules.
    std::vector<ObjectView> zones;
    for (const Row& r : kEnter) {
        // Collects every object with a matching name, where the collider check above looks up one
        // per name, because any two zones may overlap.
        const std::vector<ObjectView> found = r.byName ? ctx.Named(r.key) : ctx.Tagged(r.key);
        zones.insert(zones.end(), found.begin(), found.end());
    }
    ctx.WarnOverlaps(zones, "rule zones");
}

}  // namespace ds
