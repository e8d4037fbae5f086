/*
 * Reacts to trigger contacts with double lines, pedestrians, checkpoints and stop-zone barriers.
 * Panels, voices and the vehicle come from the level manager, which is looked up at each use and
 * again after a wait. Double-line crossings are counted, and from a set number on they claim the
 * level's outcome from the Gameplay dispatcher but run their own failure sequence. A pedestrian
 * contact instead hands the whole failure to that dispatcher. Checkpoints swap one set of objects
 * for the next, and barriers are driven by a pair of animator flags.
 */
#include "rules/zones.h"

#include "core/bank.h"
#include "core/engine.h"
#include "level/gamemanager.h"
#include "level/timers.h"
#include "platform/physics/physics.h"
#include "platform/widgets/animator.h"
#include "platform/widgets/vignette.h"
#include "platform/widgets/waypoints.h"
#include "rules/checked.h"
#include "rules/gameplay.h"
#include "scene/validate.h"

namespace ds {

using namespace rules;

namespace {

constexpr std::string_view kPlayerTag = "Player";

// Logs under the calling component's type and path, then returns nullptr, so callers must test the
// result before using it.
Gamemanager* Manager(const Component& who) {
    Gamemanager* gm = Gamemanager::instance.get();
    if (!gm)
        Log::Error("{} on '{}': no level manager in the scene; nothing done", who.TypeName(),
                   who.gameObject().Path());
    return gm;
}

}  // namespace

// ---- doubleline ---------------------------------------------------------------------------------

void doubleline::Start() {
    engine().SetTimeScale(1);
    failcount = 0;
}

void doubleline::OnTriggerEnter(const TriggerInfo& info) {
    if (info.tag != "doubleline") return;
    Gamemanager* gm = Manager(*this);
    // This return comes before the count, so a crossing without a manager costs nothing and brings
    // the failure no closer.
    if (!gm) return;
    ++failcount;
    engine().device().Vibrate();
    Play(gm->DoubleLineVoice);
    Show(gm->instrationdoblline);
    Vignette::SetGlobal(engine(), true);
    StartRoutine(kDoublelinecall, &doubleline::Doublelinecall);
    // Exactly two crossings cost points: number kFirstCostly and the one after it. The negative
    // amount makes the banking call a deduction.
    if (failcount == kFirstCostly || failcount == kFirstCostly + 1)
        BankPoints(engine().prefs(), -kCrossingPoints);
    if (failcount < kFailing) return;
    // The level has one outcome: a crossing after a completion only warns, while each further
    // crossing of a failing level settles its own line and runs the line's failure again.
    Gameplay* rules = Gameplay::instance.get();
    // failing_ is tested first because BeginFailure refuses once an outcome is decided, even when
    // this component's own earlier crossing decided it. Without a dispatcher the manager's ended
    // mark takes its place: if the level has not ended, the comma expression calls EndLevel and
    // yields true.
    const bool mayFail = failing_ || (rules ? rules->BeginFailure("a double-line crossing")
                                            : !gm->levelEnded() && (gm->EndLevel(), true));
    if (!mayFail) return;
    failing_ = true;
    SetColliderEnabled(info.other, false);
    // The countdown stops here, at the crossing, and not 4.5 s later when the failure panel opens.
    Enable(gm->Countdown(), false);
    gm->EndOfLevelSound();
    StartRoutine(kDoublelinefailcall, &doubleline::Doublelinefailcall);
}

// Clears the warning in two steps: the vignette after 0.5 s, the prompt and its voice at 1.5 s.
Routine doubleline::Doublelinecall() {
    co_await Wait(0.5);
    Vignette::SetGlobal(engine(), false);
    co_await Wait(1);
    if (Gamemanager* gm = Gamemanager::instance.get()) {
        Hide(gm->instrationdoblline);
        Stop(gm->DoubleLineVoice);
    }
}

// Timed from the failing crossing: at 1.5 s the prompt and voice end, drag 10 brakes the vehicle
// and its first child is shown; at 4.5 s that child is hidden and the failure panel opens. A
// manager missing at either point ends the routine.
Routine doubleline::Doublelinefailcall() {
    Vignette::SetGlobal(engine(), false);
    co_await Wait(1.5);
    Gamemanager* gm = Manager(*this);
    if (!gm) co_return;
    Hide(gm->instrationdoblline);
    const Ref<GameObject> car = At(gm->Player, GarageStatics::CarIndex);
    SetDrag(car, 10);
    Show(ChildAt(car, {0}));
    Stop(gm->DoubleLineVoice);
    co_await Wait(3);
    if (!(gm = Manager(*this))) co_return;
    Hide(ChildAt(At(gm->Player, GarageStatics::CarIndex), {0}));
    gm->ShowFailure(Gamemanager::kDoubleLineCrossed);
    // Comes last, once the panel is open, since it switches off the object this component sits on.
    gameObject().SetActive(false);
}

void doubleline::Validate(ValidationContext& ctx) const {
    if (!FirstOfItsKind(ctx)) return;
    for (ObjectView line : ctx.Tagged("doubleline"))
        ctx.RequireComponent(line, "BoxCollider", "a double line");
}

// ---- character ----------------------------------------------------------------------------------

void character::OnTriggerEnter(const TriggerInfo& info) {
    // The zone is matched by its object name, not its tag, and the figure to be halted is its
    // parent.
    if (info.name != "characterstop" || !info.other) return;
    if (GameObject* walker = info.other->parent()) {
        // Both have to stop: the animator moves the limbs and the follower moves the figure along
        // its path. A zone without a parent skips this but still fails the level.
        Enable(walker->GetComponent<Animator>(), false);
        Enable(walker->GetComponent<WaypointsFollower>(), false);
    }
    // The failure is the dispatcher's own routine, so it outlives nothing of the pedestrian.
    if (Gameplay* rules = Gameplay::instance.get())
        rules->StartFailure("a pedestrian contact", Gamemanager::kPedestrianHit);
    else
        Log::Error("character on '{}': no rule dispatcher in the scene; no failure",
                   gameObject().Path());
}

// ---- checkpoints --------------------------------------------------------------------------------

void checkpointRectangle::OnTriggerEnter(const TriggerInfo& info) {
    // This component sits on the checkpoint, so the tag tested is that of the arriving vehicle.
    if (info.tag != kPlayerTag) return;
    if (Gamemanager* gm = Manager(*this)) Play(gm->ChkPointsound);
    Show(Nextcoin);
    Hide(previuscoins);
}

void checkpointRectangle::Fields(FieldVisitor& v) {
    // Not marked required, so a checkpoint may have no successor.
    Field(v, "Nextcoin", Nextcoin);
    Field(v, "previuscoins", previuscoins, kRequired);
}

void checkpointsss::OnTriggerEnter(const TriggerInfo& info) {
    if (info.tag != kPlayerTag) return;
    if (Gamemanager* gm = Manager(*this)) Play(gm->ChkPointsound);
    // The coins' collider goes off at once, although the coins stay in view for another second.
    SetColliderEnabled(previuscoins, false);
    Show(Nextcoin);
    BankPoints(engine().prefs(), kCoinPoints);
    // Child 0 is the coin and child 1 its collected look, so this swaps one for the other.
    Hide(ChildAt(previuscoins, {0}));
    Show(ChildAt(previuscoins, {1}));
    StartRoutine(kPlayercall, &checkpointsss::playercall);
}

Routine checkpointsss::playercall() {
    co_await Wait(1);
    if (Gamemanager* gm = Gamemanager::instance.get()) Stop(gm->ChkPointsound);
    // Hiding the parent any earlier would also hide the collected look. It happens even when the
    // manager is gone.
    Hide(previuscoins);
}

void checkpointsss::Fields(FieldVisitor& v) {
    Field(v, "Nextcoin", Nextcoin);
    Field(v, "previuscoins", previuscoins, kRequired);
}

void checkpointsss::Validate(ValidationContext& ctx) const {
    ObjectView coins = ctx.Ref("previuscoins");
    ctx.RequireComponent(coins, "BoxCollider", "a checkpoint's coins");
    // If child 1 exists, child 0 does too, so one check covers both.
    ctx.RequireChild(coins, {1}, "the coin and its collected look");
}

// ---- trafficScript ------------------------------------------------------------------------------

void trafficScript::OnTriggerStay(const TriggerInfo& info) {
    // Stay events repeat while the vehicle is inside, and coins makes the barrier switch once per
    // visit. It is set only after the animator is found, so a zone without one is tried again on
    // the next event.
    if (info.tag != "stop" || coins) return;
    Animator* a = nullptr;
    if (GameObject* holder = ChildAt(info.other, {0, 0})) a = holder->GetComponent<Animator>();
    if (!a) {
        Log::Error("trafficScript on '{}': stop zone '{}' has no barrier animator",
                   gameObject().Path(), info.other ? info.other->Path() : "");
        return;
    }
    coins = true;
    barrier = a;
    barrier->SetBool("AnimOn", true);
    barrier->SetBool("AnimOff", false);
}

void trafficScript::OnTriggerExit(const TriggerInfo& info) {
    if (info.tag != "stop") return;
    if (!barrier) return;  // no barrier was switched on yet: nothing to lower
    // Clearing the latch lets the next visit work the barrier again. The animator used is the one
    // stored on the way in, not one looked up from the zone being left.
    coins = false;
    barrier->SetBool("AnimOn", false);
    barrier->SetBool("AnimOff", true);
}

void trafficScript::Validate(ValidationContext& ctx) const {
    if (!FirstOfItsKind(ctx)) return;
    for (ObjectView zone : ctx.Tagged("stop"))
        ctx.RequireChild(zone, {0, 0}, "the barrier", "Animator");
}

}  // namespace ds
