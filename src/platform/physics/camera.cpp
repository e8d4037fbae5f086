#include "platform/physics/camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/engine.h"
#include "core/object.h"

namespace ds {

namespace {
struct LiveCameras {
    std::vector<Camera*> list;
};
std::vector<Camera*>& Live(Engine& e) {
    return e.Local<LiveCameras>().list;
}

// Names the view the player sees once per frame, after the frame's switching has settled (a
// garage move switches every view off, then one on).
class LiveCameraReport : public EngineSystem {
  public:
    explicit LiveCameraReport(Engine& e) : engine_(e) {}
    void SceneUnloading() override { shown_ = nullptr; }
    void EndFrame() override {
        Camera* cam = Camera::live(engine_);
        // A freed camera's address may come back as another's, so the path is compared too.
        std::string path = cam ? cam->gameObject().Path() : std::string();
        if (cam == shown_ && path == shownPath_) return;
        shown_ = cam;
        if (!cam && shownPath_.empty()) return;
        shownPath_ = std::move(path);
        engine_.events().Emit(EventType::Camera, "object", shownPath_);
    }

  private:
    Engine& engine_;
    Camera* shown_ = nullptr;
    std::string shownPath_;
};
}  // namespace

Camera::~Camera() {
    Unlist();
}

void Camera::Unlist() {
    // Clearing the flag first makes repeated calls harmless: after OnDisable, the calls from
    // OnDestroy and the destructor find it false and never touch the engine.
    if (std::exchange(listed_, false)) std::erase(Live(engine()), this);
}

void Camera::OnEnable() {
    if (!std::exchange(listed_, true)) Live(engine()).push_back(this);
    if (!engine().GetSystem<LiveCameraReport>()) engine().AddSystem<LiveCameraReport>(engine());
}
void Camera::OnDisable() {
    Unlist();
}
void Camera::OnDestroy() {
    Unlist();
}

Camera* Camera::main(Engine& engine) {
    for (Camera* c : Live(engine))
        if (c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

Camera* Camera::live(Engine& engine) {
    const auto& list = Live(engine);
    return list.empty() ? nullptr : list.back();
}

const std::vector<Camera*>& Camera::allCameras(Engine& engine) {
    // This is the list itself, so enabling or disabling a camera while looping over it can
    // invalidate the iterators.
    return Live(engine);
}

const Camera::Eye& Camera::EyePose() const {
    const Transform& t = gameObject().transform();
    if (!eye_.valid || eye_.version != t.version())
        eye_ = {t.version(), true, t.position(), t.rotation().Conjugate()};
    return eye_;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Eye& eye = EyePose();
    Vec3 local = eye.inverse * (world - eye.position);
    const float tanHalf = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    const float depth = local.z;
    if (std::fabs(depth) < 1e-6f || tanHalf <= 0 || aspect <= 0) return {0.5f, 0.5f, depth};
    const float nx = local.x / (depth * tanHalf * aspect);
    const float ny = local.y / (depth * tanHalf);
    return {0.5f + 0.5f * nx, 0.5f + 0.5f * ny, depth};
}

const std::array<Camera::Plane, 6>& Camera::Planes() const {
    const Transform& t = gameObject().transform();
    const PlaneKey key{t.version(), fieldOfView, aspect, nearClipPlane, farClipPlane};
    if (planesValid_ && key == planeKey_) return planes_;
    const Quat r = t.rotation();
    const Vec3 pos = t.position();
    const Vec3 f = r * Vec3::Forward(), u = r * Vec3::Up(), s = r * Vec3::Right();
    const float tv = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    const float th = tv * aspect;
    // Inward plane normals through the eye, plus near and far.
    auto side = [&](Vec3 n) { return Plane{n, -Dot(n, pos)}; };
    planes_[0] = side((f * th + s).Normalized());  // left:   keeps x >= -th * z
    planes_[1] = side((f * th - s).Normalized());  // right
    planes_[2] = side((f * tv + u).Normalized());  // bottom
    planes_[3] = side((f * tv - u).Normalized());  // top
    // Inside means a distance along f of at least nearClipPlane; the far plane flips the normal to
    // cap that distance.
    planes_[4] = Plane{f, -Dot(f, pos) - nearClipPlane};
    planes_[5] = Plane{-f, Dot(f, pos) + farClipPlane};
    planeKey_ = key;
    planesValid_ = true;
    return planes_;
}

bool Camera::InFrustum(const Vec3& lo, const Vec3& hi) const {
    for (const Plane& p : Planes()) {
        // The box corner farthest along the normal; if even it is outside, the box is out.
        Vec3 c{p.n.x >= 0 ? hi.x : lo.x, p.n.y >= 0 ? hi.y : lo.y, p.n.z >= 0 ? hi.z : lo.z};
        // One plane with the whole box behind it is enough to reject; a box straddling planes is
        // kept.
        if (Dot(p.n, c) + p.d < 0) return false;
    }
    return true;
}

}  // namespace ds
