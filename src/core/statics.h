// The statics of the game's classes: the menus' choices, the level counters, the engine-started
// flags and the rule zones' pending checks. They live for the run of the app, survive every
// scene change and are never saved; ResetSharedStatics puts every one back. (Everything else
// that outlives a frame belongs to an engine: Engine::Local state, systems and objects.)
//
// Each group is a base of its game class, so game code keeps the class's name
// (`Garage::CarIndex` is `GarageStatics::CarIndex`, one variable). A folder that may not
// include that class's header reads the group here instead.
#pragma once

#include "core/singleton.h"

namespace ds {

class GameObject;

// ---- selection and settings ---------------------------------------------------------------

struct GarageStatics {
    /// Selected vehicle, 0 to 3; not saved, so every run starts with vehicle 0.
    static inline int CarIndex = 0;
};

struct LevelStatics {
    /// Selected driving-test level, 0-based; shown as Levelno + 1.
    static inline int Levelno = 0;
    /// The level whose rewarded ad was last asked for; read when the reward arrives.
    static inline int levelNoForReward = 0;
};

struct Level1Statics {
    /// Selected parking level, 0-based.
    static inline int Levelno = 0;
    /// The parking level whose rewarded ad was last asked for.
    static inline int levelNoForReward = 0;
};

struct MainmanuStatics {
    /// true: sound effects muted.
    static inline bool soundoon = false;
    /// true: music muted.
    static inline bool MusicClip = false;
    /// The mode whose ad lock was last asked to open; the key is "mode" + mode_no.
    static inline int mode_no = 0;
};

struct storeStatics {
    /// Vehicle shown on the store screen, 1-based (1 to 7).
    static inline int carNumber = 1;
};

// ---- level counters and flags -------------------------------------------------------------

struct GamemanagerStatics {
    /// Reward points earned in the level being played; 0 when a level starts.
    static inline int Score = 0;
    /// Fine points of the level being played; only ever lowered, so never above 0; 0 when a
    /// level starts.
    static inline int BrakeScore = 0;
    /// Engine started in the driving-test scene; the vehicle's engine sound waits for it.
    static inline bool enginsound = false;
};

struct UIScriptStatics {
    /// Engine started in the parking scene; the vehicle's engine sound waits for it.
    static inline bool enginsound = false;
};

// ---- rule zones -----------------------------------------------------------------------------

struct GameplayStatics {
    // Shared by every routine of the dispatcher; cleared when its scene starts.
    static inline bool stop = false;        ///< a stop-line check is pending
    static inline bool stay = false;        ///< waiting inside a pedestrian crossing
    static inline bool YieldIndic = false;  ///< a yield check is pending
    /// Asks the next per-frame update for the one-shot finishing-speed verdict.
    static inline bool SpeedCal = false;
};

struct doublelineStatics {
    /// Double-line crossings in the current scene, reset when it starts.
    static inline int failcount = 0;
};

/// Puts every value above back as it is when the application starts: a second run of the game
/// in one process (tests, tools) starts as a fresh launch would.
inline void ResetSharedStatics() {
    GarageStatics::CarIndex = 0;
    LevelStatics::Levelno = LevelStatics::levelNoForReward = 0;
    Level1Statics::Levelno = Level1Statics::levelNoForReward = 0;
    MainmanuStatics::soundoon = MainmanuStatics::MusicClip = false;
    MainmanuStatics::mode_no = 0;
    storeStatics::carNumber = 1;
    GamemanagerStatics::Score = GamemanagerStatics::BrakeScore = 0;
    GamemanagerStatics::enginsound = UIScriptStatics::enginsound = false;
    GameplayStatics::stop = GameplayStatics::stay = GameplayStatics::YieldIndic = false;
    GameplayStatics::SpeedCal = false;
    doublelineStatics::failcount = 0;
}

// ---- singletons read from a folder below their class ---------------------------------------

/// What the parking level manager reads of the parking-completion component: the guide line
/// of each parking level.
class ParkingGuideLines {
  public:
    /// The guide-line object of parking level `level`; nullptr (logged) when there is none.
    virtual GameObject* GuideLine(int level) const = 0;

  protected:
    ~ParkingGuideLines() = default;
};

struct PlayerParkingStatics {
    /// The live parking-completion component of the loaded parking scene, or nullptr.
    static inline SceneSingleton<ParkingGuideLines> Parking;
};

}  // namespace ds
