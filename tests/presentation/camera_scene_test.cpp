// The camera button in the shipped gameplay scenes, reading the level managers' rigs.
#include <gtest/gtest.h>

#include <string>

#include "../support/fresh_launch.h"
#include "app/game.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/statics.h"
#include "level/gamemanager.h"
#include "level/uiscript.h"
#include "platform/physics/camera.h"
#include "presentation/cameras.h"

namespace ds::test {
namespace {

/// BonutCam, SteerCam, rcccam, Arms, Driver of vehicle V: 1 switched on, 0 off (their own
/// flags, which the button sets).
template <class Manager>
std::string Shown(const Manager& m, int V) {
    std::string s;
    // An empty reference reads as 0, the same as an object switched off. "01010" therefore means
    // the steering camera and the arms are on and the other three are off or unset.
    for (const Ref<GameObject>& o :
         {m.BonutCam[V], m.SteerCam[V], m.rcccam, m.Arms[V], m.Driver[V]})
        s += o.get() && o->activeSelf() ? '1' : '0';
    return s;
}

// The singleton is passed by reference and read only after the scene has loaded, so one body
// serves both managers whatever their type.
template <class Switch, class Manager>
void ThreePresses(std::string_view scene, const SceneSingleton<Manager>& manager) {
    FreshLaunch fresh;
    LogCapture log;
    app::GameOptions o;
    o.contentDir = app::DefaultContentDir();
    o.inMemoryStore = true;
    app::Game game(o);
    Engine& engine = game.engine();
    // Vehicle 2 is used for every list lookup below, so this index and those subscripts have to
    // change together.
    GarageStatics::CarIndex = 2;
    ASSERT_TRUE(engine.LoadSceneNow(scene)) << scene;
    engine.Step(1.0 / 60);
    ASSERT_NE(manager.get(), nullptr);
    const Manager& m = *manager.get();
    auto& button = engine.CreateObject("CameraBtn").AddComponent<Switch>();
    m.Player[2]->SetActive(true);
    m.DrivingCamera()->SetEnabled(true);
    struct View {
        const char* shown;
        GameObject* seen;  // whose camera the player looks through
        bool arms;
    };
    // Rows are in press order, starting from the chase view: bonnet, steering, then the chase rig
    // again.
    const View views[] = {{"10001", m.BonutCam[2].get(), false},
                          {"01010", m.SteerCam[2].get(), true},
                          {"00101", &m.DrivingCamera()->gameObject(), false}};
    for (const View& view : views) {
        button.ChangeCameraBtn();
        EXPECT_EQ(Shown(m, 2), view.shown) << scene;
        ASSERT_NE(Camera::live(engine), nullptr) << scene;
        EXPECT_EQ(&Camera::live(engine)->gameObject(), view.seen) << scene << " " << view.shown;
        // Unlike the flags in Shown, this also needs every parent to be active, so it tells
        // whether the arms really appear. The driver must be the opposite: hidden in the steering
        // view, present in the other two.
        EXPECT_EQ(m.Arms[2]->activeInHierarchy(), view.arms) << scene << " " << view.shown;
        EXPECT_NE(m.Driver[2]->activeInHierarchy(), view.arms) << scene << " " << view.shown;
    }
    // The third press wraps the counter back to 0.
    EXPECT_EQ(button.Angle, 0);
}

TEST(CameraButton, ThreePressesInBothGameplayScenesReturnToTheChaseRig) {
    ThreePresses<ChangeCamScript>("GamePlay", Gamemanager::instance);
    ThreePresses<ChangeCamScript1>("ParkingGamePlay", UIScript::UIs);
}

}  // namespace
}  // namespace ds::test
