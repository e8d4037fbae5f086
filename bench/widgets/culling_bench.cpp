// One culling pass over N culling objects, against a distance-only pass over the same objects
// measured in the same run. The pass is the manager's camera pass (renderer visible: skipped;
// otherwise up to four edges projected, each switching the object on or off).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../ratio_reporter.h"
#include "core/engine.h"
#include "platform/physics/camera.h"
#include "platform/widgets/culling.h"

namespace {

using namespace ds;

constexpr float kActivation = 0.7f;
// An object at exactly this distance stays on, since DistancePass tests with greater-than.
constexpr float kCullDistance = 150;

// The engine holds the objects; camera and objects are plain pointers into it, good only while
// this Town lives.
struct Town {
    Engine engine;
    Camera* camera = nullptr;
    std::vector<FrustumCullingObject*> objects;

    /// `inView`: every object stands in front of the camera, well inside its view.
    Town(std::size_t n, bool inView) {
        GameObject& cam = engine.CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        // The fixed seed gives the distance pass and the camera pass the same positions at a given
        // count, so their times compare the work and not the layout.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> across(-200, 200), ahead(20, 200), side(-5, 5);
        objects.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            GameObject& o = engine.CreateObject("House");
            o.transform().SetPosition(inView ? Vec3{side(rng), 0, ahead(rng)}
                                             : Vec3{across(rng), 0, across(rng)});
            o.AddComponent<Renderer>().SetLocalBounds({0, 1, 0}, {4, 2, 4});
            objects.push_back(&o.AddComponent<FrustumCullingObject>());
        }
        engine.Step(1.0 / 60);  // the objects start and make their edges
    }

    void CameraPass() {
        for (FrustumCullingObject* o : objects) {
            if (o->isVisible()) continue;
            for (std::size_t i = 0; i < FrustumCullingObject::kTestedEdges; ++i) {
                Transform* e = o->Edge(i);
                if (!e) continue;
                Vec3 v = camera->WorldToViewportPoint(e->position());
                float len = v.Length();
                // A vector of nearly zero length would divide by zero; it gets share 0 and fails
                // the threshold, as a negative z does.
                float z = len > 1e-5f ? v.z / len : 0;
                if (z >= kActivation) {
                    // One passing edge settles it. Edges that failed before it have already
                    // switched the object off, so this call turns it back on.
                    o->EnableObject(false);
                    break;
                }
                o->DisableObject(false);
            }
        }
    }

    void DistancePass() {
        const Vec3 at = camera->transform().position();
        for (FrustumCullingObject* o : objects) {
            if (Distance(o->transform().position(), at) > kCullDistance)
                o->DisableObject(false);
            else
                o->EnableObject(false);
        }
    }
};

void BM_DistancePass(benchmark::State& state) {
    Town town(static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state) town.DistancePass();
    // Counts N objects per iteration, so the rates of different sizes compare per object.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CameraPass(benchmark::State& state) {
    Town town(static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state) town.CameraPass();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CameraPassAllVisible(benchmark::State& state) {
    Town town(static_cast<std::size_t>(state.range(0)), true);
    for (auto _ : state) town.CameraPass();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_DistancePass)->RangeMultiplier(10)->Range(100, 10000);
BENCHMARK(BM_CameraPass)->RangeMultiplier(10)->Range(100, 10000);
BENCHMARK(BM_CameraPassAllVisible)->RangeMultiplier(10)->Range(100, 10000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    // Registered before the run; both names must match the benchmark functions' names.
    reporter.Compare("BM_CameraPass", "BM_DistancePass");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
