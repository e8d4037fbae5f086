// The culling manager's pass over 10^4 registered objects, against a plain loop projecting the
// same 4 x 10^4 edge points; and the waving grid on a 10^6-vertex mesh, against copying the
// vertex array once. Each figure is a ratio against its baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../ratio_reporter.h"
#include "core/engine.h"
#include "platform/physics/camera.h"
#include "platform/widgets/culling.h"
#include "platform/widgets/sprite.h"
#include "presentation/frustum_culling.h"
#include "presentation/world_effects.h"

namespace {

using namespace ds;

constexpr double kFrame = 1.0 / 60;

/// A camera at the origin looking along +z and `n` houses that registered with the manager:
/// `ahead` puts them all in view (their renderers are visible), else they stand behind the
/// camera (every pass projects all four edges of each).
struct Town {
    Engine engine;
    Camera* camera = nullptr;
    FrustumCulling* culling = nullptr;
    std::vector<Transform*> edges;

    Town(std::size_t n, bool ahead) {
        GameObject& cam = engine.CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
        culling = &engine.CreateObject("Culling").AddComponent<FrustumCulling>();
        culling->runEveryFrames = 0;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> side(-5, 5), depth(20, 200);
        for (std::size_t i = 0; i < n; ++i) {
            GameObject& o = engine.CreateObject("House");
            const float z = depth(rng);
            o.transform().SetPosition({side(rng), 0, ahead ? z : -z});
            o.AddComponent<Renderer>().SetLocalBounds({0, 1, 0}, {4, 2, 4});
            o.AddComponent<FrustumCullingObject>();
        }
        engine.Step(kFrame);  // the objects start, make their edges and register
        engine.Step(kFrame);  // a first pass switches the ones behind off
        for (FrustumCullingObject* o : culling->objectsList())
            for (std::size_t e = 0; e < FrustumCullingObject::kTestedEdges; ++e)
                edges.push_back(o->Edge(e));
    }
};

constexpr std::size_t kObjects = 10000;

void BM_ProjectEdges(benchmark::State& state) {
    Town town(kObjects, state.range(0) != 0);
    for (auto _ : state) {
        float sum = 0;
        for (Transform* e : town.edges) {
            const Vec3 v = town.camera->WorldToViewportPoint(e->position());
            const float len = v.Length();
            sum += len > 1e-5f ? v.z / len : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(town.edges.size()));
}

void BM_CullingPass(benchmark::State& state) {
    Town town(kObjects, state.range(0) != 0);
    for (auto _ : state) town.culling->Update();  // a pass on every call
    state.SetItemsProcessed(state.iterations() * static_cast<long>(town.edges.size()));
}

// Argument 0: every object behind the camera; 1: every object in view.
BENCHMARK(BM_ProjectEdges)->Arg(0)->Arg(1);
BENCHMARK(BM_CullingPass)->Arg(0)->Arg(1);

/// A flat 1000 x 1000 vertex grid with the waving component.
struct Flag {
    static constexpr int kSide = 1000;
    Engine engine;
    GameObject& obj = engine.CreateObject("Flag", nullptr, false);
    MeshFilter& mesh = obj.AddComponent<MeshFilter>();
    WC15PRO& wave = obj.AddComponent<WC15PRO>();
    Flag() {
        std::vector<Vec3> grid;
        grid.reserve(kSide * kSide);
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < kSide; ++col)
                grid.push_back({static_cast<float>(col), 0, static_cast<float>(row)});
        mesh.SetVertices(std::move(grid));
        obj.SetActive(true);
        engine.Step(kFrame);
    }
};

void BM_CopyVertices(benchmark::State& state) {
    Flag f;
    for (auto _ : state) {
        std::vector<Vec3> v = f.mesh.GetVertices();
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.mesh.vertexCount()));
}

void BM_WaveFrame(benchmark::State& state) {
    Flag f;
    for (auto _ : state) f.wave.Update();
    state.SetItemsProcessed(state.iterations() * static_cast<long>(f.mesh.vertexCount()));
}

BENCHMARK(BM_CopyVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_CullingPass", "BM_ProjectEdges", 1.2);
    reporter.Compare("BM_WaveFrame", "BM_CopyVertices", 3.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
