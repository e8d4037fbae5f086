/*
 * Holds a loading screen for a set time and then loads the next scene, each wait running as a
 * named routine. One family starts its routine on every enable; RestartingLoadingScreen starts it
 * in Start, and again in OnEnable only if the earlier wait was cut short. Its subclasses must call
 * Done once the wait is over, or a later enable could begin another.
 */
#include "menus/loading_screens.h"

#include <array>
#include <string_view>

#include "ads/adsmanager.h"
#include "core/engine.h"
#include "scene/validate.h"

namespace ds {

namespace {
constexpr std::array<std::string_view, 3> kGameScenes{"Mainmenu", "GamePlay", "ParkingGamePlay"};

void CheckSceneName(ValidationContext& ctx, std::string_view field, const std::string& name) {
    if (!IsGameSceneName(name))
        ctx.FieldFault(field, "'" + name +
                                  "' is not a scene a loading screen leads to (Mainmenu, "
                                  "GamePlay, ParkingGamePlay)");
}

}  // namespace

bool IsGameSceneName(std::string_view name) {
    for (std::string_view s : kGameScenes)
        if (s == name) return true;
    return false;
}

// ---- loading, loading4sec -------------------------------------------------------------------

void loading::OnEnable() {
    // The wait counts game seconds, so a time scale left at 0 would hold this screen forever.
    engine().SetTimeScale(1);
    StartRoutine(kLoading, &loading::Loading);
}

Routine loading::Loading() {
    co_await Wait(wait_);
    engine().LoadScene(sceneName);
}

void loading::Fields(FieldVisitor& v) {
    Field(v, "sceneName", sceneName);
}

void loading::Validate(ValidationContext& ctx) const {
    CheckSceneName(ctx, "sceneName", ctx.Text("sceneName"));
}

// ---- loadings, Loading ----------------------------------------------------------------------

void RestartingLoadingScreen::Start() {
    begun_ = true;
    BeginWait();
}

// An enable that comes before Start does nothing, because begun_ is still false and Start begins
// the wait itself.
void RestartingLoadingScreen::OnEnable() {
    // Shown again after its wait was cut short: wait again in full.
    if (begun_ && !done_ && !IsRoutineRunning(routine_)) BeginWait();
}

void loadings::BeginWait() {
    StartRoutine(kmenucall, &loadings::menucall);
}

Routine loadings::menucall() {
    co_await Wait(4);
    Done();
    engine().LoadScene("Mainmenu");
}

void Loading::BeginWait() {
    StartRoutine(kloadingcall, &Loading::loadingcall);
}

Routine Loading::loadingcall() {
    co_await Wait(1);
    // Without an ad manager the screen still holds for both seconds.
    if (AdsManager::instance) AdsManager::instance->showAdmobInterstitial();
    co_await Wait(1);
    Done();
    engine().LoadScene(scenenname);
}

void Loading::Fields(FieldVisitor& v) {
    Field(v, "scenenname", scenenname);
}

void Loading::Validate(ValidationContext& ctx) const {
    CheckSceneName(ctx, "scenenname", ctx.Text("scenenname"));
}

}  // namespace ds
