// The culling pass's edge test from the outside: the normalised viewport depth, and failing and
// passing edges switching an object at most once within one pass.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/object.h"
#include "fixture.h"
#include "platform/physics/camera.h"
#include "platform/physics/renderer.h"
#include "platform/widgets/culling.h"
#include "presentation/frustum_culling.h"

namespace ds {
namespace {

using test::World;

/// Counts the activation hooks its object runs.
class Hooks final : public Component {
  public:
    DS_COMPONENT(Hooks)
    int enabled = 0, disabled = 0;
    void OnEnable() override { ++enabled; }
    void OnDisable() override { ++disabled; }
};

/// A camera at the origin looking along +z, a manager passing every frame, and a sign whose
/// renderer is off (never visible, so its edges are always tested) with the edges given.
struct Sign : World {
    Camera* cam = nullptr;
    GameObject& sign = engine.CreateObject("Sign", nullptr, false);
    Hooks& hooks = sign.AddComponent<Hooks>();
    std::vector<GameObject*> edges;

    explicit Sign(const std::vector<Vec3>& at) {
        GameObject& c = Make("Main Camera");
        c.SetTag("MainCamera");
        cam = &c.AddComponent<Camera>();
        Make("Culling").AddComponent<FrustumCulling>().runEveryFrames = 0;
        auto& r = sign.AddComponent<Renderer>();
        r.SetEnabled(false);
        auto& fco = sign.AddComponent<FrustumCullingObject>();
        fco.renderer = &r;
        for (const Vec3& p : at) {
            GameObject& e = Make("Edge" + std::to_string(edges.size()));
            e.transform().SetPosition(p);
            edges.push_back(&e);
            fco.edges.emplace_back(&e);
        }
        sign.SetActive(true);
        Frames(1);  // starts and registers
    }
};

TEST(CullingEdges, AnEdgeCountsByItsNormalisedViewportDepthNotJustBeingAhead) {
    // In the view's centre the viewport vector is (0.5, 0.5, depth): with the default 0.7 an
    // edge must lie about 0.69 m or more ahead. Off to the side the viewport x (a fraction of
    // the view) is weighed against the depth in metres: 60 m aside at 10 m ahead, well off
    // screen, still passes; 600 m aside does not.
    struct {
        Vec3 at;
        bool on;
    } cases[] = {{{0, 0, 0.5f}, false}, {{0, 0, 1}, true},   {{0, 0, 50}, true},
                 {{0, 0, -5}, false},   {{60, 0, 10}, true}, {{600, 0, 10}, false},
                 {{0, 0, 0.75f}, true}};
    for (const auto& c : cases) {
        Sign w({c.at, c.at, c.at, c.at});
        // Turned away first, so that "on" is a switch back on, not a state left alone.
        w.cam->transform().SetRotation(Quat::AngleAxis(180, Vec3::Up()));
        w.Frames(1);
        if (c.at.z > 0) {
            ASSERT_FALSE(w.sign.activeSelf());
        }
        w.cam->transform().SetRotation(Quat{});
        w.Frames(1);
        EXPECT_EQ(w.sign.activeSelf(), c.on)
            << "edge at (" << c.at.x << ", " << c.at.y << ", " << c.at.z << ")";
    }
}

TEST(CullingEdges, APassSwitchesAnObjectAtMostOnceWhereverItsPassingEdgeIs) {
    // Behind the camera an edge fails; ahead it passes. The outcome is decided by the edges as a
    // whole, and the object's hooks run only when its state really changes.
    const Vec3 behind{0, 0, -5}, ahead{0, 0, 10};
    struct {
        std::vector<Vec3> edges;
        bool on;
    } cases[] = {{{behind, ahead, behind, behind}, true},
                 {{behind, behind, behind, ahead}, true},
                 {{ahead, behind, behind, behind}, true},
                 {{behind, behind, behind, behind}, false}};
    for (const auto& c : cases) {
        Sign w(c.edges);  // its first pass has run
        w.Frames(3);
        EXPECT_EQ(w.sign.activeSelf(), c.on);
        EXPECT_EQ(w.hooks.enabled, 1) << "only the first activation: never switched back on";
        EXPECT_EQ(w.hooks.disabled, c.on ? 0 : 1) << "switched off once, and only when off";
    }
}

}  // namespace
}  // namespace ds
