// One fixed step of a level-sized world through our layer against Bullet stepping the same
// world on its own; the same for a field of static colliders that never move, and tearing
// such a field down; navigation mesh build and path query for a level.
//
// The world: a 400 m ground, a car driving in circles through the zones (it starts inside
// one), 200 trigger zones, 50 solid boxes and 20 bodies sliding about. Every 250 steps (5 s)
// the sliding bodies are put back and kicked again, in both worlds alike. One benchmark
// iteration is a 10 s episode (500 fixed steps) from a freshly built world, so both worlds
// are timed over the same trajectory; world building is not timed.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "../ratio_reporter.h"
#include "core/engine.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/physics/navmesh.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"

namespace ds {
namespace {

// Builds matching scenes twice, once through the engine's physics layer and once on Bullet
// directly, and times both with shared templates. Episodes rebuilds a moving world for each
// iteration, StaticField steps one settled field over and over, and Teardown times only the
// removal of a field. Placement comes from common helper functions, but sizes, masses and vehicle
// settings are written out on both sides and have to be kept equal by hand. The navigation
// benchmarks stand apart, with a Level of their own and no Bullet counterpart.
constexpr float kDt = 0.02f;
constexpr int kZones = 200, kSolids = 50, kMovers = 20, kResetEvery = 250, kEpisode = 500;
// Equals ZoneAt(49): column 9 gives x = -190 + 180 = -10 and row 2 gives z = -90 + 40 = -50.
constexpr float kCarX = -10, kCarZ = -50;  // the centre of a zone

// Twenty zones to a row, 20 m apart, so 200 zones make ten rows from z = -90 to 90. At a height of
// 3 m, a centre at 1.5 stands them on the ground, whose top is at y = 0.
Vec3 ZoneAt(int i) {
    return {-190.0f + 20.0f * static_cast<float>(i % 20), 1.5f,
            -90.0f + 20.0f * static_cast<float>(i / 20)};
}
Vec3 SolidAt(int i) {
    return {-180.0f + 36.0f * static_cast<float>(i % 10), 1,
            120.0f + 12.0f * static_cast<float>(i / 10)};
}
Vec3 MoverAt(int i) {
    return {-150.0f + 15.0f * static_cast<float>(i), 0.5f, -150};
}
// Sideways speed runs from -2 to 2 with i % 5. At 6 m/s a body covers at most about 30 m in the 5
// s between resets, so from z = -150 it stays short of the first zones, which begin at z = -93.
Vec3 MoverKick(int i) {
    return {static_cast<float>(i % 5) - 2.0f, 0, 6};
}

// Counts the trigger calls so the dispatch cannot be optimised away.
class ZoneCounter : public Component {
  public:
    DS_COMPONENT(ZoneCounter)
    long calls = 0;
    void OnTriggerEnter(const TriggerInfo&) override { ++calls; }
    void OnTriggerStay(const TriggerInfo&) override { ++calls; }
    void OnTriggerExit(const TriggerInfo&) override { ++calls; }
};

struct OurWorld {
    Engine engine;
    // Initialised from engine, so engine has to stay declared above it.
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    std::vector<GameObject*> movers;
    ZoneCounter* counter = nullptr;
    int steps = 0;

    // A positive mass adds a Rigidbody before the collider; with mass 0 the object gets a collider
    // alone, which is how the ground, zones and solids are made.
    GameObject& Box(const char* name, Vec3 at, Vec3 size, bool trigger, float mass) {
        GameObject& o = engine.CreateObject(name);
        o.transform().SetPosition(at);
        if (mass > 0) o.AddComponent<Rigidbody>().mass = mass;
        auto& c = o.AddComponent<BoxCollider>();
        c.size = size;
        c.SetTrigger(trigger);
        return o;
    }
    OurWorld() {
        Box("Ground", {0, -0.5f, 0}, {400, 1, 400}, false, 0);
        for (int i = 0; i < kZones; ++i) Box("Zone", ZoneAt(i), {6, 3, 6}, true, 0);
        for (int i = 0; i < kSolids; ++i) Box("Solid", SolidAt(i), {4, 2, 4}, false, 0);
        for (int i = 0; i < kMovers; ++i) {
            GameObject& m = Box("Mover", MoverAt(i), {1, 1, 1}, false, 50);
            m.GetComponent<Rigidbody>()->SetVelocity(MoverKick(i));
            movers.push_back(&m);
        }
        GameObject& car = engine.CreateObject("Car");
        car.transform().SetPosition({kCarX, 0.6f, kCarZ});
        car.AddComponent<Rigidbody>();
        const VehicleDef d = VehicleDef::Preset(0);
        auto& col = car.AddComponent<BoxCollider>();
        col.size = d.chassisSize;
        // Puts the underside of the box 0.55 m above the car's origin, whatever the chassis
        // height. RawWorld reaches the same offset through a compound shape.
        col.center = {0, 0.55f + d.chassisSize.y * 0.5f, 0};
        auto& vc = car.AddComponent<VehicleController>(d);
        vc.playerControlled = false;
        vc.throttleInput = 0.3f;
        vc.steerInput = 0.3f;
        counter = &car.AddComponent<ZoneCounter>();
        engine.Step(kDt);  // builds the world and the car's wheels
        engine.Step(kDt);  // the car's inputs reach its wheels
    }
    void Step() {
        // The counter is raised before the test, so the reset falls on steps 250 and 500 of an
        // episode, just ahead of the physics step of the same number.
        if (++steps % kResetEvery == 0)
            for (int i = 0; i < kMovers; ++i) {
                movers[static_cast<std::size_t>(i)]->transform().SetPosition(MoverAt(i));
                movers[static_cast<std::size_t>(i)]->GetComponent<Rigidbody>()->SetVelocity(
                    MoverKick(i));
            }
        // Steps the physics system directly, so the rest of an engine frame is not part of the
        // timing.
        physics.FixedStep(kDt);
    }
};

// The same world straight on Bullet: no syncing, no drag, no overlap collection, no dispatch.
struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four objects above it. Members are destroyed in reverse
    // order, so they must stay declared before it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> movers;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    int steps = 0;

    btRigidBody* Body(Vec3 at, btCollisionShape* shape, float mass, int group, int mask) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), {at.x, at.y, at.z});
        auto body = std::make_unique<btRigidBody>(info);
        btRigidBody* raw = body.get();
        // Moving bodies may never fall asleep, so a step does not get cheaper once they come to
        // rest. Bodies without mass are put to sleep, which lets Bullet skip their bounds, given
        // setForceUpdateAllAabbs(false) in the constructor.
        if (mass > 0)
            raw->setActivationState(DISABLE_DEACTIVATION);
        else
            raw->setActivationState(ISLAND_SLEEPING);
        world.addRigidBody(raw, group, mask);
        objects.push_back(std::move(body));
        return raw;
    }
    btCollisionShape* Shape(Vec3 size) {
        // btBoxShape takes half extents, so a size of {4, 2, 4} becomes (2, 1, 2).
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
        return shapes.back().get();
    }
    RawWorld() {
        world.setForceUpdateAllAabbs(false);
        // Group and mask are bit sets, and a pair is tested only if each group is in the other's
        // mask. Ground and solids are in group 1, zones in 4, moving bodies in 2. The mask 2 | 8
        // leaves out 1 and 4, so static objects and zones are never paired with each other, while
        // 15 lets a moving body meet all of them.
        Body({0, -0.5f, 0}, Shape({400, 1, 400}), 0, 1, 2 | 8);
        btCollisionShape* zone = Shape({6, 3, 6});
        for (int i = 0; i < kZones; ++i) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(zone);
            Vec3 p = ZoneAt(i);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
            // Overlaps with a zone are still detected, but produce no force on the body inside.
            o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_STATIC_OBJECT);
            o->setActivationState(ISLAND_SLEEPING);
            world.addCollisionObject(o.get(), 4, 2 | 8);
            objects.push_back(std::move(o));
        }
        btCollisionShape* solid = Shape({4, 2, 4});
        for (int i = 0; i < kSolids; ++i) Body(SolidAt(i), solid, 0, 1, 2 | 8);
        btCollisionShape* mover = Shape({1, 1, 1});
        for (int i = 0; i < kMovers; ++i) {
            btRigidBody* b = Body(MoverAt(i), mover, 50, 2, 15);
            Vec3 v = MoverKick(i);
            b->setLinearVelocity({v.x, v.y, v.z});
            movers.push_back(b);
        }
        const VehicleDef d = VehicleDef::Preset(0);
        auto* chassisBox = Shape(d.chassisSize);
        // A box shape is centred on its body's origin, so the raised chassis box needs a compound
        // with an offset child. The body takes the raw pointer first; moving the owner into shapes
        // afterwards leaves that pointer valid.
        auto compound = std::make_unique<btCompoundShape>();
        compound->addChildShape(
            btTransform(btQuaternion::getIdentity(), {0, 0.55f + d.chassisSize.y * 0.5f, 0}),
            chassisBox);
        btRigidBody* chassis = Body({kCarX, 0.6f, kCarZ}, compound.get(), d.mass, 2, 15);
        chassis->setActivationState(DISABLE_DEACTIVATION);
        shapes.push_back(std::move(compound));
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning t;
        t.m_suspensionStiffness = d.suspensionStiffness;
        // Bullet's compression value damps the spring while it shortens and its damping value
        // while it extends, hence the different names on the two sides.
        t.m_suspensionCompression = d.suspensionDamping;
        t.m_suspensionDamping = d.suspensionRelaxation;
        t.m_frictionSlip = d.frictionSlip;
        // Caps each wheel's suspension at four times the weight of the car; for 1000 kg that is
        // 39240 N.
        t.m_maxSuspensionForce = d.mass * 9.81f * 4;
        vehicle = std::make_unique<btRaycastVehicle>(t, chassis, raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        const float hx = d.track * 0.5f, hz = d.wheelbase * 0.5f;
        const btVector3 pts[4] = {{-hx, d.connectionHeight, hz},
                                  {hx, d.connectionHeight, hz},
                                  {-hx, d.connectionHeight, -hz},
                                  {hx, d.connectionHeight, -hz}};
        for (int i = 0; i < 4; ++i)
            vehicle->addWheel(pts[i], {0, -1, 0}, {-1, 0, 0}, d.suspensionRestLength, d.wheelRadius,
                              t, i < 2);
        // As an action the vehicle is updated inside stepSimulation; without this its wheels would
        // cast no rays and pass on no forces.
        world.addAction(vehicle.get());
        // Wheels 2 and 3 are the rear pair at -hz and share the drive force equally; wheels 0 and
        // 1 steer. The factor 0.3 repeats OurWorld's throttle and steering inputs.
        for (int i = 2; i < 4; ++i) vehicle->applyEngineForce(0.3f * d.engineForce / 2, i);
        const float steer = 0.3f * d.maxSteerAngle * 3.14159265f / 180;
        vehicle->setSteeringValue(steer, 0);
        vehicle->setSteeringValue(steer, 1);
        // Passing kDt as both elapsed time and fixed step makes each call one simulation step. The
        // two calls match the two engine steps at the end of OurWorld's constructor, so both
        // episodes start equally far on.
        world.stepSimulation(kDt, 1, kDt);
        world.stepSimulation(kDt, 1, kDt);
    }
    ~RawWorld() {
        // The vehicle and objects are declared after the world and so are freed before it. Without
        // taking them out here, the world's destructor would go through pointers to freed objects.
        world.removeAction(vehicle.get());
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    void Step() {
        if (++steps % kResetEvery == 0)
            for (int i = 0; i < kMovers; ++i) {
                Vec3 p = MoverAt(i), v = MoverKick(i);
                movers[static_cast<std::size_t>(i)]->setWorldTransform(
                    btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
                movers[static_cast<std::size_t>(i)]->setLinearVelocity({v.x, v.y, v.z});
            }
        world.stepSimulation(kDt, 1, kDt);
    }
};

// Times `kEpisode` steps of a fresh world per iteration.
template <class World, class Setup>
void Episodes(benchmark::State& state, Setup&& setup) {
    long triggerCalls = 0;
    for (auto _ : state) {
        // Building and setup, and later the destruction, happen with the clock stopped, so only
        // the steps count.
        state.PauseTiming();
        auto w = std::make_unique<World>();
        setup(*w);
        state.ResumeTiming();
        for (int i = 0; i < kEpisode; ++i) w->Step();
        state.PauseTiming();
        // Only OurWorld has a counter, so the branch must be dropped at compile time for RawWorld.
        // The count kept is that of the last episode.
        if constexpr (std::is_same_v<World, OurWorld>) triggerCalls = w->counter->calls;
        w.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEpisode);  // fixed steps
    // An inverted rate is time divided by count, in seconds, printed with a metric prefix. Ten
    // episodes in 0.5 s are 5000 steps, so the value is 0.0001 s, shown as 100u.
    state.counters["us_per_step"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kEpisode),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    if (triggerCalls) state.counters["trigger_calls"] = static_cast<double>(triggerCalls);
}

void BM_FixedStep_BulletAlone(benchmark::State& state) {
    Episodes<RawWorld>(state, [](RawWorld&) {});
}
BENCHMARK(BM_FixedStep_BulletAlone)->Unit(benchmark::kMillisecond);

void BM_FixedStep_OurWorld(benchmark::State& state) {
    Episodes<OurWorld>(state, [](OurWorld&) {});
}
BENCHMARK(BM_FixedStep_OurWorld)->Unit(benchmark::kMillisecond);

// Ours with the overlap collection and dispatch switched off: what syncing alone costs.
void BM_FixedStep_OurWorldNoDispatch(benchmark::State& state) {
    // Switched off only after the constructor, whose two steps still ran with dispatch on, and
    // before the timed steps.
    Episodes<OurWorld>(state, [](OurWorld& w) { w.physics.SetTriggerDispatch(false); });
}
BENCHMARK(BM_FixedStep_OurWorldNoDispatch)->Unit(benchmark::kMillisecond);

// ---- scale: colliders that never move ------------------------------------------------------

// `n` static boxes on a 4 m grid, one in ten a trigger zone, and one body gliding high above
// them, touching none: what a fixed step costs for each collider that never moves.
constexpr int kFieldTriggerEvery = 10, kFieldSettleSteps = 150;
Vec3 FieldAt(int i, int n) {
    // Adding 1 makes up for the truncated root, so side * side is never less than n: 1000 gives 31
    // + 1 = 32. Object 33 then lands in column 1, row 1, at x = 4 and z = 4.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
    return {4.0f * static_cast<float>(i % side), 1, 4.0f * static_cast<float>(i / side)};
}

struct OurField {
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    explicit OurField(int n) {
        for (int i = 0; i < n; ++i) {
            GameObject& o = engine.CreateObject("Static");
            o.transform().SetPosition(FieldAt(i, n));
            auto& c = o.AddComponent<BoxCollider>();
            c.size = {2, 2, 2};
            c.SetTrigger(i % kFieldTriggerEvery == 0);
        }
        GameObject& glider = engine.CreateObject("Glider");
        glider.transform().SetPosition({0, 50, 0});
        auto& rb = glider.AddComponent<Rigidbody>();
        // Without gravity the body keeps its height of 50 m, far above the boxes, whose tops are
        // at 2 m.
        rb.useGravity = false;
        rb.SetVelocity({1, 0, 1});
        glider.AddComponent<BoxCollider>();
        // Builds the world; Bullet's broadphase re-sorts its new boxes over the first 100 steps.
        for (int i = 0; i < kFieldSettleSteps; ++i) physics.FixedStep(kDt);
    }
    void Step() { physics.FixedStep(kDt); }
};

// The same field straight on Bullet, with the flags our layer gives each kind of collider.
struct RawField {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape box{btVector3(1, 1, 1)};
    btBoxShape glider{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    explicit RawField(int n) {
        world.setForceUpdateAllAabbs(false);
        for (int i = 0; i < n; ++i) {
            const Vec3 p = FieldAt(i, n);
            const btTransform pose(btQuaternion::getIdentity(), {p.x, p.y, p.z});
            if (i % kFieldTriggerEvery == 0) {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(&box);
                o->setWorldTransform(pose);
                o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                     btCollisionObject::CF_STATIC_OBJECT);
                // Keeps the zone active, so Bullet refreshes its bounds in each step, unlike those
                // of the sleeping solid boxes below.
                o->setActivationState(DISABLE_DEACTIVATION);
                world.addCollisionObject(o.get(), 4, 2 | 8);
                objects.push_back(std::move(o));
            } else {
                btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &box);
                info.m_startWorldTransform = pose;
                auto b = std::make_unique<btRigidBody>(info);
                b->setActivationState(ISLAND_SLEEPING);
                world.addRigidBody(b.get(), 1, 2 | 8);
                objects.push_back(std::move(b));
            }
        }
        btVector3 inertia;
        glider.calculateLocalInertia(1, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &glider, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), {0, 50, 0});
        auto b = std::make_unique<btRigidBody>(info);
        b->setLinearVelocity({1, 0, 1});
        world.addRigidBody(b.get(), 2, 15);
        // Has to follow addRigidBody, which gives the body the world's gravity and would overwrite
        // an earlier zero.
        b->setGravity({0, 0, 0});
        objects.push_back(std::move(b));
        for (int i = 0; i < kFieldSettleSteps; ++i) world.stepSimulation(kDt, 1, kDt);
    }
    ~RawField() {
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }
    void Step() { world.stepSimulation(kDt, 1, kDt); }
};

// Builds and settles the field once, before the loop, so an iteration is a single step. The time
// per collider divides by n and leaves out the one gliding body.
template <class Field>
void StaticField(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LogCapture quiet;
    auto f = std::make_unique<Field>(n);
    for (auto _ : state) f->Step();
    state.counters["ns_per_collider"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void BM_StaticColliders_BulletAlone(benchmark::State& state) {
    StaticField<RawField>(state);
}
void BM_StaticColliders_OurWorld(benchmark::State& state) {
    StaticField<OurField>(state);
}
BENCHMARK(BM_StaticColliders_BulletAlone)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticColliders_OurWorld)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Tearing the field down: a scene change away from it, against removing and freeing the same
// objects from a Bullet world. Building the field is not timed.
template <class Field>
void Teardown(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    LogCapture quiet;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Field>(n);
        state.ResumeTiming();
        if constexpr (std::is_same_v<Field, OurField>) {
            // The target scene's build function does nothing, so the timed load consists of
            // leaving the field rather than creating anything new.
            f->engine.SetBuildList({{"Empty", [](Engine&) {}, {}}});
            f->engine.LoadSceneNow("Empty");
        } else {
            for (auto& o : f->objects) f->world.removeCollisionObject(o.get());
            // Frees the objects inside the timed part and leaves the list empty, so RawField's
            // destructor finds nothing to remove a second time.
            f->objects.clear();
        }
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_collider"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
void BM_Teardown_BulletAlone(benchmark::State& state) {
    Teardown<RawField>(state);
}
void BM_Teardown_OurWorld(benchmark::State& state) {
    Teardown<OurField>(state);
}
// The fixed count limits the untimed work: each iteration builds up to 100000 colliders and
// settles them for 150 steps before a single teardown is measured.
BENCHMARK(BM_Teardown_BulletAlone)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Teardown_OurWorld)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- navigation ------------------------------------------------------------------------------

// A town of `side` metres square: 20 m blocks with 12 m roads between them.
struct Level {
    Engine engine;
    NavMesh& nav = engine.AddSystem<NavMesh>();
    float half;
    explicit Level(int side) : half(static_cast<float>(side) * 0.5f) {
        GameObject& g = engine.CreateObject("Ground");
        g.AddComponent<NavMeshSurface>().size = {2 * half, 0.5f, 2 * half};
        // A 20 m block and a 12 m road repeat every 32 m. Integer division gives 100 / 32 = 3
        // blocks a side, 9 in all, and for 200 it gives 6 a side and 36 in all.
        const int n = side / 32;
        for (int i = 0; i < n * n; ++i) {
            GameObject& b = engine.CreateObject("Block");
            // The first centre lies 22 m in from the edge, which leaves a 12 m road outside the
            // block. For side 100 that is x = -28, with the block starting at -38. A height of 10
            // centred at 5 stands it on y = 0.
            b.transform().SetPosition({-half + 22 + 32.0f * static_cast<float>(i % n), 5,
                                       -half + 22 + 32.0f * static_cast<float>(i / n)});
            b.AddComponent<NavMeshObstacle>().size = {20, 10, 20};
        }
    }
};

void BM_NavMeshBuild(benchmark::State& state) {
    Level l(static_cast<int>(state.range(0)));
    // Each iteration builds the mesh again for the same level; the counters below read the result
    // of the last build.
    for (auto _ : state) benchmark::DoNotOptimize(l.nav.Build());
    state.counters["input_triangles"] = l.nav.inputTriangles();
    state.counters["polygons"] = l.nav.polygonCount();
}
BENCHMARK(BM_NavMeshBuild)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_NavMeshPathQuery(benchmark::State& state) {
    Level l(static_cast<int>(state.range(0)));
    l.nav.Build();
    NavMeshPath p;
    // For side 100 this is 46, so the path starts at (-46, -46), on the outer road and 8 m before
    // the first block. The mesh has to be built before the query, and that build is not timed.
    const float c = l.half - 4;  // corner to corner along the roads
    for (auto _ : state) {
        l.nav.Path({-c, 0, -c}, {c, 0, c}, NavMesh::AllAreas, p);
        benchmark::DoNotOptimize(p.corners.data());
    }
    state.counters["corners"] = static_cast<double>(p.corners.size());
}
BENCHMARK(BM_NavMeshPathQuery)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ds

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ds::bench::RatioReporter reporter;
    reporter.Compare("BM_FixedStep_OurWorld", "BM_FixedStep_BulletAlone", 1.25);
    reporter.Compare("BM_StaticColliders_OurWorld", "BM_StaticColliders_BulletAlone");
    reporter.Compare("BM_Teardown_OurWorld", "BM_Teardown_BulletAlone");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
