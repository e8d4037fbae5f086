// The engine's promises as the game's components rely on them, where the unit tests of core
// leave a gap: calls made with no frame running, member delayed calls against a reused pool
// slot, and the per-engine tables of the platform layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "core/log.h"
#include "platform/physics/camera.h"
#include "platform/physics/material.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/audio.h"

namespace ds {
namespace {

constexpr double kFrame = 1.0 / 60.0;

void Frames(Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.Step(kFrame);
}
void RunUntil(Engine& e, double t) {
    while (e.time() < t - 1e-12) e.Step(kFrame);
}

// ---- LoadSceneNow with no frame running ------------------------------------------------------

class Loader : public Component {
  public:
    DS_COMPONENT(Loader)
    DS_NAME(Load);
    void Operations(OperationTable& t) override { t.Add(kLoad, &Loader::Load); }
    void Load() {
        engine().LoadSceneNow("B");
        nameAfter = gameObject().name();  // the caller must still be here
    }
    Routine LoadInFirstStep() {
        Load();
        co_await Wait(0.1);
    }
    std::string nameAfter;
};

class LoadOutsideFrame : public ::testing::TestWithParam<bool> {};

// Start-up code and tools call into components between frames; a LoadSceneNow there must not
// free its caller either.
TEST_P(LoadOutsideFrame, FromARoutinesFirstStepOrAnOperationDefersTheSwitch) {
    const bool fromRoutine = GetParam();
    Engine e;
    e.SetBuildList({{"A", [](Engine& en) { en.CreateObject("Loader").AddComponent<Loader>(); }, {}},
                    {"B", [](Engine& en) { en.CreateObject("InB"); }, {}}});
    ASSERT_TRUE(e.LoadSceneNow("A"));
    Loader* l = e.FindAny("Loader")->GetComponent<Loader>();
    LogCapture log;
    if (fromRoutine)
        EXPECT_TRUE(l->StartRoutine(Loader::kLoad, &Loader::LoadInFirstStep).IsValid());
    else
        EXPECT_TRUE(l->CallOperation(Loader::kLoad));
    EXPECT_EQ(l->nameAfter, "Loader");
    EXPECT_EQ(e.activeSceneName(), "A");
    EXPECT_TRUE(log.Contains("acts as LoadScene"));
    Frames(e, 12);
    EXPECT_EQ(e.activeSceneName(), "B");
    EXPECT_EQ(e.FindAny("Loader"), nullptr);
    EXPECT_NE(e.FindAny("InB"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Acceptance, LoadOutsideFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Routine" : "Operation");
                         });

// ---- member delayed calls and the pool -------------------------------------------------------

class Timer : public Component {
  public:
    DS_COMPONENT(Timer)
    void Ring() { ++rings; }
    int rings = 0;
};

// The sanitizer sees a call into a freed slot; this is the release build's case, where the
// slot already holds the next component of the class.
TEST(Acceptance, AMemberDelayedCallDiesWithItsComponentAndMissesTheSlotsNextTenant) {
    Engine e;
    Timer& t = e.CreateObject("T").AddComponent<Timer>();
    Timer* old = &t;
    t.Invoke(&Timer::Ring, 0.1);
    e.Destroy(&t.gameObject());
    Frames(e, 1);
    Timer& fresh = e.CreateObject("T2").AddComponent<Timer>();
    ASSERT_EQ(&fresh, old) << "the pool did not reuse the slot; the check below proves nothing";
    EXPECT_FALSE(fresh.IsInvoking(&Timer::Ring));
    RunUntil(e, 0.3);
    EXPECT_EQ(fresh.rings, 0);
}

// ---- the platform layer's tables belong to an engine -----------------------------------------

TEST(Acceptance, TwoEnginesShareNoLiveVehiclesCamerasMaterialsOrClips) {
    Engine a, b;
    for (Engine* e : {&a, &b}) {
        e->AddSystem<PhysicsWorld>();
        GameObject& car = e->CreateObject("Car");
        car.AddComponent<Rigidbody>();
        car.AddComponent<VehicleController>();
        GameObject& cam = e->CreateObject("Cam");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        Frames(*e, 1);
    }
    for (Engine* e : {&a, &b}) {
        ASSERT_NE(VehicleController::player(*e), nullptr);
        EXPECT_EQ(&VehicleController::player(*e)->engine(), e);
        ASSERT_NE(Camera::main(*e), nullptr);
        EXPECT_EQ(&Camera::main(*e)->engine(), e);
        EXPECT_EQ(Camera::allCameras(*e).size(), 1u);
    }
    Resources::RegisterMaterial(a, "material/road", Material("road"));
    AudioClips::SetLength(a, "horn", 0.5);
    EXPECT_TRUE(Resources::HasMaterial(a, "material/road"));
    EXPECT_FALSE(Resources::HasMaterial(b, "material/road"));
    EXPECT_EQ(AudioClips::Length(a, "horn"), 0.5);
    EXPECT_EQ(AudioClips::Length(b, "horn"), AudioClips::kDefaultLength);
}

}  // namespace
}  // namespace ds
