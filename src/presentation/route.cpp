/*
 * Runs the route guidance. The guide line is drawn once on Awake and again from Update's timer:
 * Draw drops both ends through OnGround, has the navigation mesh fill path_ and hands its corners
 * to the line renderer, while stopped_ holds the timer after Stop. The arrows run as a routine
 * that starts itself anew after each round, and the obstacle turns a little every frame.
 */
#include "presentation/route.h"

#include "core/engine.h"
#include "core/object.h"
#include "platform/physics/physics.h"
#include "presentation/helpers.h"
#include "scene/validate.h"

namespace ds {

// ---- NavmeshPathDraw -----------------------------------------------------------------------

void NavmeshPathDraw::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), LineRenderer::kTypeName, "the guide line it draws on");
}

void NavmeshPathDraw::Awake() {
    lr_ = gameObject().GetComponent<LineRenderer>();
    if (!lr_) {
        Log::Warn("NavmeshPathDraw on '{}' has no LineRenderer to draw on", gameObject().Path());
        return;
    }
    // Path corners are world positions, so the line must not be taken as relative to its object.
    lr_->useWorldSpace = true;
    path_.ClearCorners();
    if (lr_->materials().empty())
        lr_->SetMaterial(Resources::LoadMaterial(engine(), kPathMaterial));
    // This first draw happens even with recalculatePath off, when Update never draws.
    Draw();
}

// Over a ground object with its origin at y 1, (2, 5, 3) becomes (2, 1, 3); with no hit the point
// returns unchanged.
Vec3 NavmeshPathDraw::OnGround(const Vec3& p) const {
    // The height is the origin of the ground object that was hit, not the point on its top.
    if (PhysicsWorld* world = PhysicsWorld::Of(engine()))
        if (auto hit =
                world->Raycast(p, -Vec3::Up(), kInfinity, static_cast<std::uint32_t>(groundLayers)))
            return {p.x, hit->object->transform().position().y, p.z};
    return p;
}

void NavmeshPathDraw::Draw() {
    GameObject* to = destination.get();
    // Returning before stopped_ is cleared keeps an earlier Stop in force.
    if (!to || !lr_) return;
    stopped_ = false;
    const Vec3 end = OnGround(to->transform().position());
    const Vec3 start = OnGround(transform().position());
    // No mesh, or an end off it: the line shows what the query left, possibly nothing.
    if (NavMesh* mesh = engine().GetSystem<NavMesh>())
        mesh->Path(start, end, NavMesh::AllAreas, path_);
    else
        path_.ClearCorners();
    lr_->SetPositionCount(static_cast<int>(path_.corners.size()));
    lr_->SetPositions(path_.corners);
}

void NavmeshPathDraw::Stop() {
    stopped_ = true;
    if (lr_) lr_->SetPositionCount(0);
}

void NavmeshPathDraw::Update() {
    if (!recalculatePath) return;
    if (!stopped_) time_ += static_cast<float>(engine().deltaTime());
    // The excess is dropped: at 0.1 s and 0.03 s frames, a redraw comes every fourth frame.
    if (time_ >= recalculationTime && !stopped_) {
        time_ = 0;
        Draw();
    }
}

// ---- MovingArrows --------------------------------------------------------------------------

void MovingArrows::Start() {
    StartRoutine(kLoad, &MovingArrows::load);
}

void MovingArrows::Light(bool a, bool b, bool c) {
    SetActive(one, a);
    SetActive(two, b);
    SetActive(three, c);
}

Routine MovingArrows::load() {
    Light(true, false, false);
    // speed is read afresh at each wait, so a change applies from the next arrow.
    co_await Wait(DesignerSeconds(speed));
    Light(false, true, false);
    co_await Wait(DesignerSeconds(speed));
    Light(false, false, true);
    co_await Wait(DesignerSeconds(speed));
    StartRoutine(kLoad, &MovingArrows::load);  // its first step runs now; this one ends
}

// ---- moveObstacle --------------------------------------------------------------------------

void moveObstacle::Update() {
    TurnAboutOwnAxis(transform(), Vec3::Up(), speed * static_cast<float>(engine().deltaTime()));
}

}  // namespace ds
