// Cameras: main camera lookup, viewport projection, renderer visibility.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/physics/camera.h"
#include "platform/physics/material.h"
#include "platform/physics/renderer.h"
#include "platform/physics/vehicle.h"

namespace ds {
namespace {

// Builds small worlds of cameras and boxes and checks which camera is chosen, where a point lands
// in its view and which boxes it sees. Every test makes its own View, so its engine starts with no
// cameras from another test. Camera choice is asked of the engine through static calls, while
// projection and visibility are asked of the component itself. Changes of the live camera are also
// heard as events, and these come out when the engine steps, so those tests must step between
// changes.
struct View {
    Engine engine;
    Camera& Cam(std::string name, Vec3 at, Vec3 euler = {}, const char* tag = "MainCamera") {
        GameObject& o = engine.CreateObject(std::move(name));
        o.SetTag(tag);
        o.transform().SetPosition(at);
        o.transform().SetEulerAngles(euler);
        // Added last, so the tag and pose are already in place when the camera goes live.
        return o.AddComponent<Camera>();
    }
    Renderer& Thing(Vec3 at, Vec3 size = Vec3::One()) {
        GameObject& o = engine.CreateObject("Thing");
        o.transform().SetPosition(at);
        auto& r = o.AddComponent<Renderer>();
        // The box is centred on the object and its size is in local units, so the object's scale
        // and rotation still act on it.
        r.SetLocalBounds({}, size);
        return r;
    }
};

TEST(Camera, MainIsTheFirstLiveCameraTaggedMainCamera) {
    View v;
    EXPECT_EQ(Camera::main(v.engine), nullptr);
    // Made first and left untagged: a lookup that ignored tags would return this one instead of A.
    Camera& side = v.Cam("Side", {}, {}, "Untagged");
    Camera& a = v.Cam("A", {});
    Camera& b = v.Cam("B", {});
    EXPECT_EQ(Camera::main(v.engine), &a);
    a.SetEnabled(false);
    EXPECT_EQ(Camera::main(v.engine), &b);
    // Switching off the whole object counts the same as disabling the component, as was done to A
    // above.
    b.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(v.engine), nullptr);
    // Being listed needs a live camera but no tag, so Side is still there although there is no
    // main camera.
    EXPECT_EQ(Camera::allCameras(v.engine).size(), 1u);
    EXPECT_EQ(Camera::allCameras(v.engine)[0], &side);
}

TEST(Camera, TheLiveOneWentLiveLastAndEachFrameThatChangesItNamesIt) {
    View v;
    std::vector<std::string> named;
    auto sub = v.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Camera) named.push_back(e.Str("object"));
    });
    Camera& menu = v.Cam("Menu", {});
    Camera& garage = v.Cam("Garage", {}, {}, "Untagged");
    // Created inactive, so its camera is not live when added and Garage remains the latest to go
    // live.
    GameObject& view = v.engine.CreateObject("View", nullptr, false);
    view.AddComponent<Camera>();
    EXPECT_EQ(Camera::live(v.engine), &garage);  // not the one tagged MainCamera
    v.engine.Step(1.0 / 60);
    v.engine.Step(1.0 / 60);  // nothing changed: nothing said

    // One frame switches a view off and another on: only where it settled is named.
    garage.gameObject().SetActive(false);
    view.SetActive(true);
    v.engine.Step(1.0 / 60);
    EXPECT_EQ(Camera::live(v.engine), view.GetComponent<Camera>());

    // With View and Garage both off, the choice falls back to Menu, the one camera still live,
    // although it went live first.
    view.SetActive(false);
    v.engine.Step(1.0 / 60);
    menu.SetEnabled(false);
    v.engine.Step(1.0 / 60);
    EXPECT_EQ(Camera::live(v.engine), nullptr);
    // Five steps give four names: Garage, nothing for the unchanged second step, View, Menu, and
    // an empty name once no camera is left. Menu is not named in the first step because Garage had
    // already replaced it.
    EXPECT_EQ(named, (std::vector<std::string>{"Garage", "View", "Menu", ""}));
}

// Cameras, the player's vehicle and registered materials are looked up per engine. If any of them
// were kept in a process-wide variable, what is set up in `a` would show in `b`.
TEST(Engines, TwoInOneProcessKeepTheirOwnCamerasVehiclesAndMaterials) {
    View a, b;
    Camera& cam = a.Cam("A", {});
    LogCapture quiet;  // a vehicle with no body complains; only its listing matters here
    auto& car = a.engine.CreateObject("Car").AddComponent<VehicleController>();
    Resources::RegisterMaterial(a.engine, "material/own", Material("own"));
    EXPECT_EQ(Camera::main(a.engine), &cam);
    EXPECT_EQ(Camera::main(b.engine), nullptr);
    EXPECT_TRUE(Camera::allCameras(b.engine).empty());
    EXPECT_EQ(VehicleController::player(a.engine), &car);
    EXPECT_EQ(VehicleController::player(b.engine), nullptr);
    EXPECT_TRUE(Resources::HasMaterial(a.engine, "material/own"));
    EXPECT_FALSE(Resources::HasMaterial(b.engine, "material/own"));
    EXPECT_TRUE(Resources::HasMaterial(b.engine, "material/path_mat")) << "each ships its own";
}

// In `expect`, x and y run from 0 to 1 across the view with 0.5 in the middle, and z is the
// distance along the view direction, negative for a point behind the camera.
struct ProjCase {
    Vec3 camEuler;
    Vec3 point;
    Vec3 expect;
};

TEST(Camera, WorldToViewportPoint) {
    // Half the field of view gives the half height: at depth 10 that is 10 * tan(30°), about 5.77,
    // and times 16/9 the half width is about 10.26. A point that far to the right lands on x = 1,
    // and one half as far on 0.5 + 0.25 = 0.75.
    const float t = std::tan(30 * kDeg2Rad);  // fov 60
    const float a = 16.0f / 9.0f;
    const ProjCase cases[] = {
        {{0, 0, 0}, {0, 0, 10}, {0.5f, 0.5f, 10}},
        {{0, 0, 0}, {10 * t * a, 0, 10}, {1, 0.5f, 10}},
        {{0, 0, 0}, {0, -10 * t, 10}, {0.5f, 0, 10}},
        {{0, 0, 0}, {0, 0, -4}, {0.5f, 0.5f, -4}},
        {{0, 90, 0}, {10, 0, 0}, {0.5f, 0.5f, 10}},            // turned to look along +x
        {{0, 90, 0}, {10, 0, -5 * t * a}, {0.75f, 0.5f, 10}},  // its right is -z
    };
    for (const ProjCase& c : cases) {
        View v;
        Camera& cam = v.Cam("Cam", {}, c.camEuler);
        const Vec3 p = cam.WorldToViewportPoint(c.point);
        EXPECT_NEAR(p.x, c.expect.x, 1e-4);
        EXPECT_NEAR(p.y, c.expect.y, 1e-4);
        EXPECT_NEAR(p.z, c.expect.z, 1e-4);
    }
}

TEST(Renderer, VisibleWhenItsBoundsTouchALiveCamerasView) {
    struct Case {
        Vec3 at;
        bool visible;
    };
    const Case cases[] = {
        {{0, 0, 10}, true},    {{0, 0, -10}, false},   // behind
        {{0, 0, 2000}, false},                         // beyond the far plane
        {{30, 0, 10}, false},  {{6.5f, 0, 10}, true},  // just off the edge, bounds poking in
        {{0, 0, 0.0f}, true},                          // straddles the near plane
    };
    for (const Case& c : cases) {
        View v;
        v.Cam("Cam", {});
        // Size 2 reaches 1 unit to each side. The box at x = 30 thus begins at 29, far outside a
        // half width of about 11 at its far face, while the box at the origin spans z from -1 to 1
        // and so has a part in front of the camera.
        Renderer& r = v.Thing(c.at, {2, 2, 2});
        EXPECT_EQ(r.isVisible(), c.visible) << c.at.x << "," << c.at.z;
    }
}

TEST(Renderer, HiddenWithoutAnEnabledCameraOrWhenDisabled) {
    View v;
    Camera& cam = v.Cam("Cam", {});
    Renderer& r = v.Thing({0, 0, 10});
    EXPECT_TRUE(r.isVisible());
    // The camera is still on here and the renderer is still on in the second half, so each switch
    // is shown to hide the box by itself.
    r.SetEnabled(false);
    EXPECT_FALSE(r.isVisible());
    r.SetEnabled(true);
    cam.SetEnabled(false);
    EXPECT_FALSE(r.isVisible());
}

TEST(Renderer, WorldBoundsFollowTheTransform) {
    View v;
    Renderer& r = v.Thing({5, 0, 0}, {2, 1, 4});
    r.gameObject().transform().SetEulerAngles({0, 90, 0});
    r.gameObject().transform().SetLocalScale({2, 2, 2});
    // Scale makes the size (2, 1, 4) into (4, 2, 8), and the quarter turn about y swaps x and z,
    // giving (8, 2, 4). The centre stays at the object's position because the local box is centred
    // on it.
    const Bounds b = r.bounds();
    EXPECT_NEAR(b.center.x, 5, 1e-4);
    EXPECT_NEAR(b.size.x, 8, 1e-3);
    EXPECT_NEAR(b.size.y, 2, 1e-3);
    EXPECT_NEAR(b.size.z, 4, 1e-3);
}

TEST(Renderer, OwnMaterialsCarryTextureOffsets) {
    View v;
    Renderer& a = v.Thing({});
    Renderer& b = v.Thing({});
    // The names are set before the first call of material(), which makes the renderer's own
    // instance from them.
    a.materialNames = {{"material/path_mat"}};
    b.materialNames = {{"material/path_mat"}};
    ASSERT_NE(a.material(), nullptr);
    a.material()->SetTextureOffset("_MainTex", {0.25f, 0});
    EXPECT_EQ(b.material()->GetTextureOffset("_MainTex"), (TexOffset{0, 0}));
    // A second call returns the instance changed above, not a fresh one, so the offset is kept.
    EXPECT_EQ(a.material()->GetTextureOffset("_MainTex"), (TexOffset{0.25f, 0}));
    Renderer& none = v.Thing({});
    EXPECT_EQ(none.material(), nullptr);
}

}  // namespace
}  // namespace ds
