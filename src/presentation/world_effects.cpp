#include "presentation/world_effects.h"

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "core/object.h"
#include "core/statics.h"
#include "presentation/helpers.h"
#include "scene/validate.h"

namespace ds {

// ---- Billboard -----------------------------------------------------------------------------

void Billboard::Start() {
    m_Camera = Camera::main(engine());
}

void Billboard::Update() {
    const Camera* cam = m_Camera.get();
    if (!cam) return;
    const Vec3 at = transform().position();
    const Vec3 from = cam->transform().position();
    const float dx = at.x - from.x, dz = at.z - from.z;
    if (dx * dx + dz * dz <= 1e-12f) return;  // camera straight above or below: keep facing
    transform().SetRotation(Quat::AngleAxis(std::atan2(dx, dz) * kRad2Deg, Vec3::Up()));
}

// ---- Scrollwater ---------------------------------------------------------------------------

void Scrollwater::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), Renderer::kTypeName, "the renderer whose texture scrolls");
}

void Scrollwater::Start() {
    rend_ = gameObject().GetComponent<Renderer>();
}

void Scrollwater::Update() {
    if (!rend_) return;
    if (Material* m = rend_->material())
        m->SetTextureOffset(kMainTex, {static_cast<float>(engine().time()) * scrollSpeed, 0});
}

// ---- Animationtexture ----------------------------------------------------------------------

void Animationtexture::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), Renderer::kTypeName, "the renderer whose texture moves");
}

void Animationtexture::Awake() {
    rend_ = gameObject().GetComponent<Renderer>();
}

void Animationtexture::LateUpdate() {
    const float dt = static_cast<float>(engine().deltaTime());
    uvOffset.x += Animationspeed.x * dt;
    uvOffset.y += Animationspeed.y * dt;
    if (rend_ && rend_->enabled())
        if (Material* m = rend_->material())
            m->SetTextureOffset(kMainTex, {uvOffset.x, uvOffset.y});
}

// ---- ObjectRotation, wheelrotator ----------------------------------------------------------

void AxisSpinner::Update() {
    const float deg = speed * static_cast<float>(engine().deltaTime());
    if (x) TurnAboutOwnAxis(transform(), Vec3::Right(), deg);
    if (y) TurnAboutOwnAxis(transform(), Vec3::Up(), deg);
    if (z) TurnAboutOwnAxis(transform(), Vec3::Forward(), deg);
}

// ---- WC15PRO -------------------------------------------------------------------------------

void WC15PRO::Validate(ValidationContext& ctx) const {
    ctx.RequireComponent(ctx.self(), MeshFilter::kTypeName, "the vertex grid it waves");
}

void WC15PRO::Start() {
    mesh_ = gameObject().GetComponent<MeshFilter>();
    rend_ = gameObject().GetComponent<Renderer>();
    iterator_ = 0;
    meshCounter_ = 0;
    buf_ = 0;
    lastDy_.assign(mesh_ ? mesh_->vertexCount() : 0, Vec3{});
}

void WC15PRO::Update() {
    if (!mesh_) return;
    // Unseen, the grid is left as it is and only the phase runs on: each frame's lift replaces
    // the last one applied, so the first frame seen again shows what waving all along shows.
    if (rend_ && !rend_->isVisible()) {
        iterator_ += speed;
        return;
    }
    std::vector<Vec3> vertices = mesh_->GetVertices();  // the one array a frame allocates
    // A mesh given more vertices since the start gets zero offsets for the new ones.
    if (lastDy_.size() < vertices.size()) lastDy_.resize(vertices.size(), Vec3{});
    const float dt = static_cast<float>(engine().deltaTime());
    // Only vertices up to kLastWaving can wave; the offsets of all later ones stay zero, so
    // the walk stops there instead of rewriting zeros over the rest of a large mesh.
    const int n = static_cast<int>(std::min<std::size_t>(vertices.size(), kLastWaving + 1));
    for (meshCounter_ = 0; meshCounter_ < n; ++meshCounter_) {
        const int a = meshCounter_;
        buf_ = static_cast<float>(a);
        Vec3& last = lastDy_[static_cast<std::size_t>(a)];
        if (Waves(a)) {
            const float p = dt + buf_ + iterator_;
            const Vec3 dy{0, wavesHeight * std::sin(p) * std::cos(p * wavesMode), 0};
            vertices[static_cast<std::size_t>(a)] += dy - last;
            last = dy;
        } else {
            last = Vec3{};
        }
    }
    mesh_->SetVertices(std::move(vertices));
    mesh_->RecalculateBounds();
    meshCounter_ = 0;
    iterator_ += speed;
}

// ---- TractorPoint --------------------------------------------------------------------------

void TractorPoint::Update() {
    // A store number without an entry is logged once (by At) and leaves the point where it is.
    GameObject* v = At(Truck, static_cast<long long>(storeStatics::carNumber) - 1).get();
    if (!v) return;
    const Vec3 p = v->transform().position();
    transform().SetPosition({p.x, kHeight, p.z});
    transform().SetRotation(Quat::AngleAxis(v->transform().eulerAngles().y, Vec3::Up()));
}

// ---- Movement ------------------------------------------------------------------------------

void Movement::Update() {
    transform().SetPosition(transform().position() +
                            movementVector * static_cast<float>(engine().deltaTime()));
}

}  // namespace ds
