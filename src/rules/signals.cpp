/*
 * Turns button presses and object activations into lamps, button sprites and vehicle drag. An
 * indicator press runs through Press, which lights the lamp with Switch and schedules Left or
 * Right to put it out; the lamp's own active state is the only record of a running pulse. The
 * brakes write a fixed drag on press and another on release. The headlight components share one
 * setter that writes both light objects on each call.
 */
#include "rules/signals.h"

#include <string>

#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "platform/widgets/ui.h"
#include "rules/checked.h"

namespace ds {

using namespace rules;

// ---- INDICATORS ---------------------------------------------------------------------------------

void INDICATORS::Switch(bool left, bool on) {
    // An unassigned image skips only the button sprite; the lamp below is still switched.
    if (Image* image = (left ? LeftImage : RightImage).get()) {
        const int shown = on ? 0 : 1;
        if (Has(Ind, shown))
            image->SetSprite(At(Ind, shown));
        else
            (void)At(Ind, shown);  // logs the short list once
    }
    Gamemanager* gm = Gamemanager::instance.get();
    if (!gm) {
        Log::Error("INDICATORS on '{}': no level manager in the scene; no lamp to switch",
                   gameObject().Path());
        return;
    }
    SetActive(
        At(left ? gm->IndicatorLightsLeft : gm->IndicatorLightsRight, GarageStatics::CarIndex), on);
}

// A missing manager, a vehicle index outside the list and an empty entry all count as unlit.
// Nothing is logged here, since Switch, which Press calls next, reports the missing manager or
// short list.
bool INDICATORS::Lit(bool left) const {
    Gamemanager* gm = Gamemanager::instance.get();
    if (!gm) return false;
    const auto& lights = left ? gm->IndicatorLightsLeft : gm->IndicatorLightsRight;
    if (!Has(lights, GarageStatics::CarIndex)) return false;
    const GameObject* lamp = lights[static_cast<std::size_t>(GarageStatics::CarIndex)].get();
    return lamp && lamp->activeSelf();
}

void INDICATORS::indicatorRight() {
    Press(false);
}

// Ends the pulse, whether the timer or a bound control calls it. A call ahead of time leaves the
// timed one pending, which is why Press cancels before scheduling.
void INDICATORS::Right() {
    Switch(false, false);
}

void INDICATORS::indicatorLeft() {
    Press(true);
}

void INDICATORS::Press(bool left) {
    // Read before Switch, which lights the lamp and would make each press look like a repeat. A
    // press at 0 s ends at 5 s, and another at 3 s changes nothing. If the lamp was put out at 2
    // s, the press at 3 s drops the call due at 5 s and schedules one for 8 s.
    const bool wasLit = Lit(left);
    Switch(left, true);
    if (wasLit) return;  // a press during a pulse neither prolongs nor shortens it
    // A switch-off still pending from an earlier pulse would cut this new one short.
    if (left) {
        CancelInvoke(&INDICATORS::Left);
        Invoke(&INDICATORS::Left, kPulseSeconds);
    } else {
        CancelInvoke(&INDICATORS::Right);
        Invoke(&INDICATORS::Right, kPulseSeconds);
    }
}

void INDICATORS::Left() {
    Switch(true, false);
}

void INDICATORS::Fields(FieldVisitor& v) {
    Field(v, "RightImage", RightImage, kRequired);
    Field(v, "LeftImage", LeftImage, kRequired);
    // Not marked required: Switch checks the list's length before it uses a sprite.
    Field(v, "Ind", Ind);
}

void INDICATORS::Operations(OperationTable& t) {
    // Buttons are bound to these strings, so renaming one cuts off the controls that use it.
    t.Add("indicatorRight", &INDICATORS::indicatorRight);
    t.Add(kRight, &INDICATORS::Right);
    t.Add("indicatorLeft", &INDICATORS::indicatorLeft);
    t.Add(kLeft, &INDICATORS::Left);
}

// ---- carbreak -----------------------------------------------------------------------------------

void carbreak::BrakeStart() {
    // The vehicle is chosen by level number here, whereas the parking brake chooses it by
    // CarIndex.
    SetDrag(At(Car, LevelStatics::Levelno), kBrakeDrag);
}

void carbreak::BrakeEnd() {
    // Release writes a fixed drag and does not restore the value from before the press.
    SetDrag(At(Car, LevelStatics::Levelno), kReleasedDrag);
}

void carbreak::Fields(FieldVisitor& v) {
    Field(v, "Car", Car, kPerLevel | kRequired);
}

void carbreak::Operations(OperationTable& t) {
    t.Add("BrakeStart", &carbreak::BrakeStart);
    t.Add("BrakeEnd", &carbreak::BrakeEnd);
}

// ---- Barkes -------------------------------------------------------------------------------------

void Barkes::Brake(float drag, bool light) {
    const int V = GarageStatics::CarIndex;
    // Without a manager only the drag is skipped; the brake light still follows the pedal.
    if (UIScript* ui = UIScript::UIs.get())
        SetDrag(At(ui->Player, V), drag);
    else
        Log::Error("Barkes on '{}': no parking level manager in the scene; no drag to set",
                   gameObject().Path());
    SetActive(At(BrakeLight, V), light);
}

void Barkes::Brakestart() {
    Brake(kBrakeDrag, true);
}

void Barkes::BrakeEnd() {
    Brake(kReleasedDrag, false);
}

void Barkes::Fields(FieldVisitor& v) {
    Field(v, "BrakeLight", BrakeLight, kPerVehicle | kRequired);
}

void Barkes::Operations(OperationTable& t) {
    t.Add("Brakestart", &Barkes::Brakestart);
    t.Add("BrakeEnd", &Barkes::BrakeEnd);
}

// ---- headlights ---------------------------------------------------------------------------------

void HeadLights::Set(bool dim, bool dark) {
    // carNumber counts from 1, so vehicle 3 uses entry 2 of both lists.
    const int i = storeStatics::carNumber - 1;
    SetActive(At(LightDim, i), dim);
    SetActive(At(LightDark, i), dark);
}

void HeadLights::Fields(FieldVisitor& v) {
    Field(v, "LightDim", LightDim, kRequired);
    Field(v, "LightDark", LightDark, kRequired);
}

}  // namespace ds
