// The parking-mode level manager: places the chosen vehicle at the chosen parking level's
// start, plays the level's introduction, and on engine start shows the controls and the
// level's guide line. There is no seatbelt, skip, countdown or failure here; a parking level
// ends at its parking spot. What it shares with the driving-test manager is LevelManager's.
// It reaches the guide lines through PlayerParking::Parking, as the ParkingGuideLines
// interface in core/statics.h.
//
// Routines (names as started): LevelsseencallM2, Horncall, and LevelManager's EngineCall,
// pausebtnaddcall, nextloading, homeloading.
#pragma once

#include <vector>

#include "core/singleton.h"
#include "core/statics.h"
#include "level/level_manager.h"

namespace ds {

class UIScript : public LevelManager, public UIScriptStatics {
  public:
    DS_COMPONENT(UIScript)

    UIScript();

    /// The live manager of the loaded parking scene, or nullptr.
    static inline SceneSingleton<UIScript> UIs;

    // ---- timed routines, by the names they run under ---------------------------------------
    DS_NAME(LevelsseencallM2);
    DS_NAME(Horncall);

    // ---- designer-set, beside LevelManager's: per level (Level1Statics::Levelno) ------------
    std::vector<float> targetAngle;
    /// The child of each player vehicle (Player) shown at engine start.
    static constexpr int kEngineOnChild = 8;

    // ---- operations, beside LevelManager's --------------------------------------------------
    void Horn();

    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

  private:
    Routine LevelsseencallM2();
    /// Engine start brings the controls, the vehicle's engine-on child and the level's guide line.
    void EngineRunning() override;
    Routine Horncall();
};

}  // namespace ds
