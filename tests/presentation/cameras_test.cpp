// The camera button's three views and the rotator.
#include "presentation/cameras.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "fixture.h"

namespace ds::test {
namespace {

/// Stands in for a level manager: the per-vehicle lists and the rig.
class FakeManager : public Component {
  public:
    DS_COMPONENT(FakeManager)
    std::vector<Ref<GameObject>> BonutCam, SteerCam, Arms, Driver;
    Ref<GameObject> rcccam;
    // The name given to Arms here is the one the short-list test expects to find in the log
    // message.
    void Fields(FieldVisitor& v) override {
        Field(v, "BonutCam", BonutCam);
        Field(v, "SteerCam", SteerCam);
        Field(v, "Arms", Arms);
        Field(v, "Driver", Driver);
        Field(v, "rcccam", rcccam);
    }
};

/// A camera button whose level manager is the fixture's.
class FakeSwitch : public CameraSwitch {
  public:
    DS_COMPONENT(FakeSwitch)
    FakeManager* manager = nullptr;
    int vehicle = 0;

  protected:
    // Returns false and leaves the output untouched when there is no manager, which is how a test
    // plays a scene without one.
    bool Rig(CameraRig& out) const override {
        if (!manager) return false;
        out = RigOf(*manager, vehicle);
        return true;
    }
};

/// Two vehicles' camera objects in the chase view, and the rig.
struct Cab : World {
    GameObject& level = Make("Level");
    FakeManager& m = level.AddComponent<FakeManager>();
    FakeSwitch& button = Make("CameraButton").AddComponent<FakeSwitch>();
    // Bonnet, steering and arms objects are switched off while the drivers and the rig stay on, so
    // both vehicles start as "00101", the chase view.
    Cab() {
        for (int v = 0; v < 2; ++v) {
            std::string n = std::to_string(v);
            m.BonutCam.push_back(&Make("Bonut" + n));
            m.SteerCam.push_back(&Make("Steer" + n));
            m.Arms.push_back(&Make("Arms" + n));
            m.Driver.push_back(&Make("Driver" + n));
            m.BonutCam.back()->SetActive(false);
            m.SteerCam.back()->SetActive(false);
            m.Arms.back()->SetActive(false);
        }
        m.rcccam = &Make("RCCCamera");
        button.manager = &m;
    }
    /// BonutCam, SteerCam, rcccam, Arms, Driver of vehicle v: 1 shown, 0 hidden.
    std::string Shown(int v) const {
        // Each reference is used unchecked, so all four lists must hold an entry v. The short-list
        // test looks at objects one by one for this reason.
        std::string s;
        for (const Ref<GameObject>& o :
             {m.BonutCam[v], m.SteerCam[v], m.rcccam, m.Arms[v], m.Driver[v]})
            s += o->activeSelf() ? '1' : '0';
        return s;
    }
};

TEST(CameraSwitch, ThreePressesCycleBonnetSteeringAndBackToTheChaseRig) {
    Cab c;
    c.button.vehicle = 1;
    EXPECT_EQ(c.Shown(1), "00101");
    const char* views[] = {"10001", "01010", "00101"};
    // The angle after each press names the view now shown: 1 bonnet, 2 steering, 0 chase.
    const int angles[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        c.button.ChangeCameraBtn();
        EXPECT_EQ(c.button.Angle, angles[i]);
        EXPECT_EQ(c.Shown(1), views[i]) << "press " << i + 1;
    }
    EXPECT_EQ(c.Shown(0), "00101") << "the other vehicle's objects are left alone";
}

TEST(CameraSwitch, AnAngleOutsideTheViewsMakesTheButtonDoNothing) {
    // Valid angles are 0 to 2, so 3 is the first value past the end and -1 the first below it.
    for (int angle : {5, -1, 3}) {
        Cab c;
        c.button.Angle = angle;
        // Created after the fixture, so the switching done during setup isn't recorded. An empty
        // trace shows that nothing was toggled, not even off and back on, which the final flags
        // alone could not tell.
        Trace active(c.engine, EventType::Active);
        c.button.ChangeCameraBtn();
        c.button.ChangeCamera();
        EXPECT_EQ(c.button.Angle, angle);
        EXPECT_EQ(c.Shown(0), "00101");
        EXPECT_TRUE(active.events.empty());
    }
}

TEST(CameraSwitch, ShortListsLeaveTheMissingObjectsAloneAndSayWhich) {
    Cab c;
    // Only entry 0 remains, so vehicle 1 indexes one past the end of this list while the others
    // still have its objects.
    c.m.Arms.resize(1);
    c.button.vehicle = 1;
    LogCapture log;
    c.button.ChangeCameraBtn();
    c.button.ChangeCameraBtn();  // steering: the arms of vehicle 1 are not in the list
    EXPECT_TRUE(c.m.SteerCam[1]->activeSelf());
    EXPECT_FALSE(c.m.rcccam->activeSelf());
    EXPECT_FALSE(c.m.Driver[1]->activeSelf());
    EXPECT_TRUE(log.Contains("field 'Arms' of FakeManager on 'Level' has no entry 1 (it has 1)"));
}

TEST(CameraSwitch, WithoutALevelManagerNothingIsSwitched) {
    Cab c;
    c.button.manager = nullptr;
    c.button.ChangeCameraBtn();
    // The press still advances the angle from 0 to 1 even though no rig was available to switch.
    EXPECT_EQ(c.button.Angle, 1);
    EXPECT_EQ(c.Shown(0), "00101");
}

TEST(camerarotator, TurnsAboutItsOwnUpAxisAndStandsStillAtSpeedZero) {
    for (float speed : {0.0f, 90.0f}) {
        World w;
        GameObject& o = w.Make("Orbit");
        // The tilt of 20 degrees about z separates the object's own up axis from the world's;
        // without it, turning about either would give the same result.
        o.transform().SetLocalRotation(Quat::Euler({0, 0, 20}));
        o.AddComponent<camerarotator>().speed = speed;
        // The reference rotation is taken after a first frame, so only the sixty frames that
        // follow are measured. They last one second, so a speed of 90 gives 90 degrees.
        w.Frames(1);
        const Quat before = o.transform().localRotation();
        w.Frames(60);
        // Multiplying the turn on the right applies it about the object's own axis.
        ExpectSameRotation(o.transform().localRotation(),
                           before * Quat::AngleAxis(speed, Vec3::Up()));
    }
}

}  // namespace
}  // namespace ds::test
