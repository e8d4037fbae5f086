/*
 * Changes gear from the dashboard with the matching sounds, through one set of handlers for the
 * driving-test scene and one for parking. Both sets go through Select and Reversing and differ in
 * whose sounds they pass. A reverse press has two stages: the gear changes at once with its sound,
 * and a delayed handler then replaces that sound with the reversing one.
 */
#include "level/gear_buttons.h"

#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "platform/widgets/audio.h"

namespace ds {

namespace {
// Without the scene's manager there are no sounds to play; the gear still changes.
void Play(const Ref<AudioSource>& s) {
    if (AudioSource* a = s.get()) a->Play();
}
void Stop(const Ref<AudioSource>& s) {
    if (AudioSource* a = s.get()) a->Stop();
}
}  // namespace

GameDashboardButton::Sounds GameDashboardButton::DrivingTestSounds() {
    if (!Gamemanager::instance) return {};
    // The braces fill Sounds by position, gearChange then reverse, so this order must follow the
    // struct.
    return {Gamemanager::instance->Gearchangesound, Gamemanager::instance->ReverseSound};
}

GameDashboardButton::Sounds GameDashboardButton::ParkingSounds() {
    if (!UIScript::UIs) return {};
    return {UIScript::UIs->Gearchangesound, UIScript::UIs->ReverseSound};
}

void GameDashboardButton::Select(int direction, const Sounds& s) {
    Play(s.gearChange);
    // ChangeGear takes no argument, so the direction has to be stored before the call.
    gearDirection = direction;
    ChangeGear();
}

void GameDashboardButton::Reversing(const Sounds& s) {
    Play(s.reverse);
    Stop(s.gearChange);
}

void GameDashboardButton::Drive() {
    Select(kForward, DrivingTestSounds());
}

void GameDashboardButton::ReverseBtn() {
    // GearSound looks the sounds up when it fires, so a manager gone by then gives an empty set.
    Invoke(&GameDashboardButton::GearSound, kReverseSoundDelay);
    Select(kReverse, DrivingTestSounds());
}

void GameDashboardButton::GearSound() {
    Reversing(DrivingTestSounds());
}

void GameDashboardButton::DriveM2() {
    Select(kForward, ParkingSounds());
}

void GameDashboardButton::ReverseBtnM2() {
    Invoke(&GameDashboardButton::GearSoundM2, kReverseSoundDelay);
    Select(kReverse, ParkingSounds());
}

void GameDashboardButton::GearSoundM2() {
    Reversing(ParkingSounds());
}

void GameDashboardButton::Operations(OperationTable& t) {
    DashboardButton::Operations(t);
    t.Add("Drive", &GameDashboardButton::Drive);
    t.Add("ReverseBtn", &GameDashboardButton::ReverseBtn);
    t.Add("GearSound", &GameDashboardButton::GearSound);
    t.Add("DriveM2", &GameDashboardButton::DriveM2);
    t.Add("ReverseBtnM2", &GameDashboardButton::ReverseBtnM2);
    t.Add("GearSoundM2", &GameDashboardButton::GearSoundM2);
}

}  // namespace ds
