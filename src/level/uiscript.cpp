/*
 * Runs a parking level from scene load to engine start. Start claims the live-manager slot and
 * prepares the scene; only when the level is playable does it place the vehicle and begin the
 * introduction routine. That routine ends by showing the engine button, and EngineRunning then
 * reveals the driving controls and the guide line. Level1Statics::Levelno picks both the
 * introduction's length and the guide line.
 */
#include "level/uiscript.h"

#include "core/engine.h"
#include "core/log.h"
#include "core/statics.h"
#include "level/checked.h"
#include "platform/physics/camera.h"
#include "platform/widgets/widgets.h"
#include "scene/validate.h"

namespace ds {

using level::Enable;

UIScript::UIScript() : LevelManager(Level1Statics::Levelno, enginsound, "ParkingGamePlay") {}

void UIScript::Start() {
    UIs.Claim(this);
    OpenScene();
    HideBannerAndResetControls();
    if (CheckPlayable()) {
        PlaceVehicle();
        ShowProfilePicture();
        StartRoutine(kLevelsseencallM2, &UIScript::LevelsseencallM2);
    }
    ShowSoundHolders();
}

Routine UIScript::LevelsseencallM2() {
    // Resolved once before the wait, so the object hidden afterwards is the one that was shown.
    const Ref<GameObject> cut = LevelEntry(CutScene);
    Show(VehicleEntry(Player));
    Show(LevelEntry(levels));
    Show(cut);
    co_await Wait(At(DurationCutScene, Level1Statics::Levelno));
    Hide(cut);
    Enable(DrivingCamera(), true);
    Show(EngineBtn);
}

void UIScript::EngineRunning() {
    Show(playerbtn);
    Show(level::ChildAt(VehicleEntry(Player), {kEngineOnChild}));
    if (PlayerParkingStatics::Parking)
        Show(PlayerParkingStatics::Parking->GuideLine(Level1Statics::Levelno));
    else
        Log::Error("UIScript: no parking-completion component; the guide line stays hidden");
}

void UIScript::Horn() {
    StartRoutine(kHorncall, &UIScript::Horncall);
}

Routine UIScript::Horncall() {
    Hornsound->Play();
    co_await Wait(4);
    Hornsound->Stop();
}

void UIScript::Fields(FieldVisitor& v) {
    LevelManager::Fields(v);
    Field(v, "targetAngle", targetAngle, kPerLevel);
}

void UIScript::Operations(OperationTable& t) {
    t.Add("EngineStart", &UIScript::EngineStart);
    t.Add("Horn", &UIScript::Horn);
    LevelManager::Operations(t);
}

void UIScript::Validate(ValidationContext& ctx) const {
    LevelManager::Validate(ctx);
    // Every Player entry is checked, as EngineRunning reads child 8 of whichever vehicle was
    // chosen.
    for (ObjectView car : ctx.Refs("Player"))
        ctx.RequireChild(car, {kEngineOnChild}, "the object shown at engine start");
}

}  // namespace ds
