// The game's gear operations on the vehicle package's dashboard button, with their sounds:
// Drive, ReverseBtn and GearSound for the driving-test scene, reaching the sounds through
// Gamemanager::instance, and their parking twins DriveM2, ReverseBtnM2 and GearSoundM2
// through UIScript::UIs.
#pragma once

#include "core/ref.h"
#include "platform/physics/vehicle.h"

namespace ds {

class AudioSource;

class GameDashboardButton : public DashboardButton {
  public:
    DS_COMPONENT(GameDashboardButton)

    static constexpr int kForward = 0;
    static constexpr int kReverse = 2;
    /// Game seconds from a reverse press to the reversing sound.
    static constexpr double kReverseSoundDelay = 1;

    void Drive();
    void ReverseBtn();
    void GearSound();
    void DriveM2();
    void ReverseBtnM2();
    void GearSoundM2();

    void Operations(OperationTable& t) override;

  private:
    struct Sounds {
        Ref<AudioSource> gearChange;
        Ref<AudioSource> reverse;
    };
    static Sounds DrivingTestSounds();
    static Sounds ParkingSounds();
    void Select(int direction, const Sounds& s);
    void Reversing(const Sounds& s);
};

}  // namespace ds
