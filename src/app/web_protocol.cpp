/*
 * Translates both ways between the game and its web page: JSON text from the page becomes typed
 * inputs or a refusal, and the scene becomes JSON messages for the page. ParsePageMessage stands
 * alone and keeps no state. SceneMirror remembers what it last described, so Build sends either a
 * whole snapshot or the differences since the previous message. Build opens the message, fills the
 * lists by a full tree walk or from the engine's change list, drops vanished objects, then adds
 * the view state and lists. Its messages must reach the page in the order they were built, because
 * a difference is not repeated.
 */
#include "app/web_protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "app/trace.h"
#include "level/level_manager.h"
#include "platform/adnet/sim.h"
#include "platform/physics/camera.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/audio.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/sprite.h"
#include "platform/widgets/ui.h"
#include "presentation/world_effects.h"
#include "scene/loader.h"

namespace ds::app {

using json = nlohmann::json;

// ---- page to game --------------------------------------------------------------------------

namespace {

// Field readers: each refuses a missing field or one of the wrong type.
struct Reader {
    // Held by reference, so a Reader must not outlive the parsed message.
    const json& j;
    // Set by Fail; where a chain of reads stops at its first failure, it names that field.
    std::string why;

    // An absent key leaves `out` untouched, so the default is whatever the caller's structure
    // starts with. A value of the wrong type is refused, not converted: 1 is not accepted for
    // true.
    bool Bool(const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;  // booleans default to false
        if (!it->is_boolean()) return Fail(fmt::format("'{}' must be true or false", key));
        out = it->get<bool>();
        return true;
    }
    // Both ends of the range are allowed. A missing optional number succeeds and leaves `out` as
    // it was; a missing required one gets its reason from Fail, whose false becomes the result.
    bool Number(const char* key, float lo, float hi, float& out, bool required) {
        auto it = j.find(key);
        if (it == j.end()) return !required || Fail(fmt::format("'{}' is missing", key));
        if (!it->is_number()) return Fail(fmt::format("'{}' must be a number", key));
        const double v = it->get<double>();
        // Tested as a double, before narrowing, so a number too large for a float is refused here
        // and does not reach the cast.
        if (!std::isfinite(v) || v < lo || v > hi)
            return Fail(fmt::format("'{}' must be from {} to {}", key, lo, hi));
        out = static_cast<float>(v);
        return true;
    }
    // Text has no optional form: a missing key is refused like a wrong type. The length limit
    // counts bytes, so accented or non-Latin text reaches it with fewer characters.
    bool String(const char* key, std::string& out, bool nonEmpty) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return Fail(fmt::format("'{}' must be text", key));
        out = it->get<std::string>();
        if (out.size() > kMaxPageString)
            return Fail(fmt::format("'{}' is longer than {} bytes", key, kMaxPageString));
        if (nonEmpty && out.empty()) return Fail(fmt::format("'{}' is empty", key));
        return true;
    }
    // Returns false so that a reader can record the reason and refuse in one return statement.
    bool Fail(std::string w) {
        why = std::move(w);
        return false;
    }
};

}  // namespace

// Holds the input on success and the reason for refusal as a string otherwise; TakePageMessages
// sends that reason back to the page. The length is checked first, so an oversized message is not
// parsed at all.
std::variant<PageInput, std::string> ParsePageMessage(std::string_view text) {
    if (text.size() > kMaxPageMessage)
        return fmt::format("message longer than {} bytes", kMaxPageMessage);
    // Parsing without exceptions; invalid UTF-8 in a string is a parse error too.
    json j = json::parse(text.begin(), text.end(), nullptr, false);
    // With exceptions off, a failed parse shows up as a discarded value, which has to be ruled out
    // before the value is used.
    if (j.is_discarded()) return std::string("not JSON");
    if (!j.is_object()) return std::string("not a JSON object");
    auto t = j.find("t");
    if (t == j.end() || !t->is_string()) return std::string("no message type 't'");
    const std::string type = t->get<std::string>();
    Reader r{j, {}};
    if (type == "press") {
        PressInput p;
        if (r.String("name", p.name, true)) return PageInput(p);
    } else if (type == "release") {
        ReleaseInput p;
        if (r.String("name", p.name, true)) return PageInput(p);
    } else if (type == "drive") {
        DriveInput d;
        PlayerInput& c = d.controls;
        // The chain stops at the first bad field, and the partly filled input is then dropped.
        // Each message starts from a fresh DriveInput, so it states all the controls at once: a
        // pedal left out counts as released, not as unchanged.
        if (r.Bool("gas", c.gas) && r.Bool("brake", c.brake) && r.Bool("left", c.left) &&
            r.Bool("right", c.right) && r.Bool("handbrake", c.handbrake) &&
            r.Number("tilt", -1, 1, c.tilt, false) &&
            r.Number("wheel", -1080, 1080, c.wheelAngle, false))
            return PageInput(d);
    } else if (type == "slider") {
        SliderInput s;
        // Unlike tilt and wheel, the value is required: a slider message without one is refused,
        // not read as 0.
        if (r.String("name", s.name, true) && r.Number("value", 0, 1, s.value, true))
            return PageInput(s);
    } else if (type == "text") {
        TextInput s;
        // The text may be empty, which lets the player clear a field; the name may not.
        if (r.String("name", s.name, true) && r.String("text", s.text, false)) return PageInput(s);
    } else if (type == "app") {
        AppInput a;
        auto it = j.find("paused");
        // Not read through Reader::Bool, which would accept a missing 'paused' and leave the
        // default. Here the field has to be present.
        if (it != j.end() && it->is_boolean()) {
            a.paused = it->get<bool>();
            return PageInput(a);
        }
        r.why = "'paused' must be true or false";
    } else if (type == "ad") {
        std::string action;
        if (r.String("action", action, true)) {
            // The two actions become one flag: "watch" gives true, "close" gives false.
            if (action == "close" || action == "watch")
                return PageInput(AdInput{action == "watch"});
            r.why = "'action' must be \"close\" or \"watch\"";
        }
    } else {
        // Cut to 40 bytes so the reply stays short whatever was sent. The cut can split a
        // multi-byte character; ErrorMessage replaces such bytes when it writes the reply.
        return fmt::format("unknown message type '{}'", type.substr(0, 40));
    }
    // Reached when the type was known but a field was not acceptable; each such path has set the
    // reason.
    return r.why;
}

// ---- game to page --------------------------------------------------------------------------

namespace {

// Three significant digits: 0.123456 is written as 0.123. Widget states are compared as text, so a
// smaller colour change sends nothing.
void AppendColor(std::string& out, const Color& c) {
    fmt::format_to(std::back_inserter(out), "[{:.3g},{:.3g},{:.3g},{:.3g}]", c.r, c.g, c.b, c.a);
}

// Lets the JSON library add the quotes and escapes. Invalid UTF-8 is replaced instead of throwing,
// so one bad label cannot stop a whole message.
void AppendString(std::string& out, std::string_view s) {
    out += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Call before appending an entry. Lists are kept without their brackets, so an empty string means
// there is nothing to send; AppendLists adds the brackets.
void Comma(std::string& s) {
    if (!s.empty()) s += ',';
}

// Exact comparison without a tolerance, so a slow drift is not swallowed frame after frame.
bool SameVec(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Turns a float into a whole number of 1/scale units: 1.25 at scale 1e3 gives 1250. The clamp
// keeps the conversion within range, since converting an oversized double to an integer is
// undefined; NaN and infinity give 0.
long long Fixed(float v, double scale) {
    const double r = std::round(static_cast<double>(v) * scale);
    return std::isfinite(r) ? static_cast<long long>(std::clamp(r, -1e15, 1e15)) : 0;
}

// A renderer whose texture an effect scrolls: the page cannot tell its offset from the scene.
bool ScrollsTexture(const GameObject& o) {
    // Compare uses the renderer of an object flagged here without a null check, so the Renderer
    // test is needed as well as the effect.
    return o.GetComponent<Renderer>() &&
           (o.GetComponent<Animationtexture>() || o.GetComponent<Scrollwater>());
}

// A texture offset within one repeat, in ten-thousandths: the texture tiles, so only the
// fraction shows, and it stays exact however long the offset has grown.
long long Wrapped(float v) {
    // floor rounds down for negative values too, so -0.25 becomes 0.75 and is sent as 7500, the
    // same place in the repeating texture.
    const double f = static_cast<double>(v) - std::floor(static_cast<double>(v));
    // The remainder handles rounding up to a full repeat: 0.99996 rounds to 10000, which wraps to
    // 0. An infinite offset makes f NaN and gives 0.
    return std::isfinite(f) ? static_cast<long long>(std::round(f * 1e4)) % 10000 : 0;
}

// Names the same six kinds that WidgetState writes. Keep the two in step: an object whose widget
// is missing here is left out when widgets are compared for changes.
bool HasWidget(const GameObject& o) {
    for (const auto& c : o.components()) {
        const auto n = c->TypeName();
        if (n == "Text" || n == "Image" || n == "Button" || n == "Slider" || n == "InputField" ||
            n == "SpriteRenderer")
            return true;
    }
    return false;
}

// The full description sent when an object is first met. Position, rotation and scale are plain
// numbers here, while later "tr" entries carry scaled integers: a position of 1.5 is 1.5 here and
// 1500 there. A parent of 0 means a root.
json ObjectJson(const GameObject& o, int id, int parent) {
    const Transform& t = o.transform();
    const Vec3 p = t.localPosition(), s = t.localScale();
    const Quat q = t.localRotation();
    json comps = json::array();
    for (const auto& c : o.components()) {
        json cj = {{"type", std::string(c->TypeName())}, {"enabled", c->enabled()}};
        json fields = DumpFields(*c);
        if (auto* v = dynamic_cast<const VehicleController*>(c.get())) {
            // The wheels are tuning, not designer-set fields: the page needs them to draw.
            fields["wheelbase"] = v->def.wheelbase;
            fields["track"] = v->def.track;
            fields["wheelRadius"] = v->def.wheelRadius;
            fields["connectionHeight"] = v->def.connectionHeight;
            fields["chassisSize"] = {v->def.chassisSize.x, v->def.chassisSize.y,
                                     v->def.chassisSize.z};
        }
        if (auto* a = dynamic_cast<const AudioSource*>(c.get())) fields["playing"] = a->isPlaying();
        cj["fields"] = std::move(fields);
        comps.push_back(std::move(cj));
    }
    json j = {{"id", id},
              {"parent", parent},
              {"name", o.name()},
              {"tag", o.tag()},
              {"layer", o.layer()},
              {"active", o.activeSelf()},
              {"p", {p.x, p.y, p.z}},
              {"q", {q.x, q.y, q.z, q.w}},
              {"s", {s.x, s.y, s.z}},
              {"components", std::move(comps)}};
    // WidgetState returns JSON text, parsed again so that it nests as an object and not as a
    // quoted string. An object without widgets gets no "ui" key.
    if (std::string ui = WidgetState(o); !ui.empty()) j["ui"] = json::parse(ui, nullptr, false);
    return j;
}

const GameObject* LiveCameraObject(Engine& e) {
    Camera* cam = Camera::live(e);
    return cam ? &cam->gameObject() : nullptr;
}

}  // namespace

// LoadedLevelManager takes no engine, so the level it returns may belong to another one; comparing
// engines keeps that level's buttons from counting here. The buttons must also be active along
// with their parents, and CoverOf must find nothing over them.
bool DrivingControlsShown(Engine& engine) {
    LevelManager* level = LoadedLevelManager();
    GameObject* controls = level ? level->playerbtn.get() : nullptr;
    return controls && &controls->engine() == &engine && controls->activeInHierarchy() &&
           !CoverOf(*controls);
}

std::string WidgetState(const GameObject& o) {
    std::string out;
    // The first key opens the brace and later ones add a comma, so the text stays empty until a
    // widget is found; the brace is closed at the end on the same test.
    auto key = [&](const char* k) {
        out += out.empty() ? "{" : ",";
        fmt::format_to(std::back_inserter(out), "\"{}\":", k);
    };
    for (const auto& c : o.components()) {
        const Component* comp = c.get();
        if (auto* t = dynamic_cast<const Text*>(comp)) {
            key("text");
            AppendString(out, t->displayText());
            key("color");
            AppendColor(out, t->color());
        } else if (auto* i = dynamic_cast<const Image*>(comp)) {
            key("sprite");
            AppendString(out, i->sprite().name);
            key("tint");
            AppendColor(out, i->color());
            key("fill");
            fmt::format_to(std::back_inserter(out), "{:.3g}", i->fillAmount());
        } else if (auto* sr = dynamic_cast<const SpriteRenderer*>(comp)) {
            key("sprite");
            AppendString(out, sr->sprite().name);
            key("tint");
            AppendColor(out, sr->color());
        } else if (auto* b = dynamic_cast<const Button*>(comp)) {
            key("button");
            out += b->interactable() ? "true" : "false";
        } else if (auto* s = dynamic_cast<const Slider*>(comp)) {
            key("slider");
            fmt::format_to(std::back_inserter(out), "{:.4g}", s->value());
            key("sliderOn");
            out += s->interactable ? "true" : "false";
        } else if (auto* f = dynamic_cast<const InputField*>(comp)) {
            key("input");
            AppendString(out, f->displayText());
            key("inputOn");
            out += f->interactable ? "true" : "false";
        }
    }
    if (!out.empty()) out += '}';
    return out;
}

// Subscribing and watching start at once. RunPlay creates the mirror before the game boots, so
// events from the boot wait in events_ and go out with the first message.
SceneMirror::SceneMirror(Engine& engine, Follow follow) : engine_(engine), follow_(follow) {
    sub_ = engine.events().Subscribe([this](const Event& e) { Collect(e); });
    engine.WatchScene(changes_);
}

// The engine fills changes_ in place, so it must let go of it before the member is destroyed.
SceneMirror::~SceneMirror() {
    engine_.UnwatchScene(changes_);
}

// Events are turned into JSON as they arrive, so they carry the frame and time at which they
// happened, not those of the message that delivers them. Widget events also raise the flag that
// makes the next build compare widgets.
void SceneMirror::Collect(const Event& e) {
    switch (e.type) {
        case EventType::Scene:
            // Makes the next Delta a full snapshot; the event itself is still passed on.
            sceneChanged_ = true;
            break;
        case EventType::Text:
            // A label's text and colour reach the page once, in its widget state.
            widgetsChanged_ = true;
            return;
        case EventType::Image:
        case EventType::Sprite:
        case EventType::Slider:
        case EventType::Input:
        case EventType::Button:
            widgetsChanged_ = true;
            break;
        default:
            break;
    }
    if (!events_.empty()) events_ += ',';
    events_ += EventToJson(e, engine_.frameCount(), engine_.time());
}

// Also restarts the ids, so a page must drop the ids it had and take this message as its new base.
std::string SceneMirror::Snapshot() {
    return Build(true);
}

// Becomes a snapshot after a scene change, so a caller can send it each frame without checking
// which kind it got.
std::string SceneMirror::Delta() {
    return Build(sceneChanged_);
}

std::string SceneMirror::Build(bool full) {
    // Widgets change only through calls that emit an event: no such event, nothing to compare.
    const bool widgetsChanged = widgetsChanged_;
    widgetsChanged_ = false;
    if (full) {
        // Forgetting everything makes the walk below find each object new, which puts the whole
        // scene in the add list. The two containers are cleared together because entries of order_
        // point into tracked_. Ids restart at 1, leaving 0 for "no parent" and "no camera".
        tracked_.clear();
        order_.clear();
        nextId_ = 1;
        sceneChanged_ = false;
    }
    std::string out;
    out.reserve(full ? 65536 : 512);
    AppendHeader(out, full);
    Lists lists;
    // A walk is needed whenever objects may have come, gone or changed parent, because
    // FollowChanges skips objects that are not tracked yet.
    if (full || changes_.tree || follow_ == Follow::EveryObject)
        WalkTree(lists, widgetsChanged);
    else
        FollowChanges(lists, widgetsChanged);
    // Cleared after the lists are filled, since both the choice above and FollowChanges read it.
    changes_.Clear();
    // Comes before AppendView, which looks up the camera's id in tracked_: a camera that has left
    // the tree must be out of the map by then, and a new one already in it.
    ListGone(lists);
    AppendView(out, full);
    AppendLists(out, full, lists);
    return out;
}

// Opens the JSON object and leaves it open; AppendLists writes the closing brace.
void SceneMirror::AppendHeader(std::string& out, bool full) {
    fmt::format_to(std::back_inserter(out), "{{\"t\":\"{}\",\"frame\":{},\"time\":{:.6f}",
                   full ? "snapshot" : "frame", engine_.frameCount(), engine_.time());
    if (!full) return;
    out += ",\"scene\":";
    AppendString(out, engine_.activeSceneName());
    // What the ad network has on screen: a page that connects late still shows it.
    if (auto* sim = engine_.GetSystem<adnet::SimAdNetwork>()) {
        // "screen" stays null when no full-screen ad is up, so the page can tell that from an ad
        // it should show.
        json ads = {{"screen", nullptr}, {"banners", json::array()}};
        if (auto up = sim->OnScreen())
            ads["screen"] = {{"kind", std::string(adnet::ToString(up->kind))}, {"ad", up->id}};
        for (const auto& b : sim->VisibleBanners())
            ads["banners"].push_back({{"ad", b.id},
                                      {"position", std::string(adnet::ToString(b.position))},
                                      {"size", b.size.ToString()}});
        out += ",\"ads\":";
        out += ads.dump();
    }
}

void SceneMirror::WalkTree(Lists& l, bool widgetsChanged) {
    // Depth first in tree order, parents before children, so the page can attach each
    // added object to a parent it already has.
    auto& stack = stack_;
    stack.clear();
    // Pushed in reverse because the stack gives back the last entry first: roots A, B go in as B,
    // A and come out as A, B. Children are pushed the same way below.
    for (auto it = engine_.roots().rbegin(); it != engine_.roots().rend(); ++it)
        stack.push_back({*it, 0});
    // These hold positions in the order being built, so they are rebuilt along with it.
    widgetsAt_.clear();
    polledAt_.clear();
    // The tree is mostly as it was last frame: follow last frame's order, whose entries hold
    // what is compared every frame side by side, and look an object up in the map only where
    // the order differs.
    auto& order = nextOrder_;
    order.clear();
    std::size_t cursor = 0;
    while (!stack.empty()) {
        auto [o, parentId] = stack.back();
        stack.pop_back();
        // Its children are not pushed either, so the whole branch is missing from the new order
        // and ListGone reports it.
        if (o->destroyed()) continue;
        bool isNew = false;
        Hot h;
        // The cursor advances only on a match. With A, B before and A, X, B now, X is looked up
        // and B matches again. If A, B, C loses B, the cursor stays on B and the rest of this walk
        // uses the map; the next walk starts from the rebuilt order.
        if (cursor < order_.size() && order_[cursor].obj == o) {
            h = order_[cursor++];
        } else if (auto found = tracked_.find(o); found != tracked_.end()) {
            h = found->second.hot;  // known, but the tree's order changed here (see below)
        } else {
            isNew = true;
            h = StartTracking(*o, parentId, l);
        }
        // New objects are compared too, because vehicle, line and texture state is not in their
        // add entry and goes out through its own lists in the same message.
        Compare(h, parentId, isNew, widgetsChanged, l);
        // The index this entry is about to take. FollowChanges uses it to get from an object to
        // its place in order_, so it must be set before the push.
        h.cold->at = order.size();
        if (h.ui) widgetsAt_.push_back(order.size());
        if (h.vehicle || h.line || h.scroll) polledAt_.push_back(order.size());
        order.push_back(h);
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
            stack.push_back({*it, h.id});
    }
    // Swapping makes the new order current without copying and keeps the old storage for the next
    // walk.
    order_.swap(order);
}

void SceneMirror::FollowChanges(Lists& l, bool widgetsChanged) {
    // The tree is as the last walk left it: only what the engine listed as moved or switched,
    // the widgets when one changed, and what is compared every frame, in the walk's order.
    auto& at = changedAt_;
    at.clear();
    // Objects not in the map are passed over; there is no entry to compare them with.
    auto note = [&](const std::vector<GameObject*>& objects) {
        for (const GameObject* o : objects)
            if (auto it = tracked_.find(o); it != tracked_.end()) at.push_back(it->second.at);
    };
    note(changes_.moved);
    note(changes_.switched);
    // A widget event sets one flag and does not record which object changed, so all objects with
    // widgets are compared.
    if (widgetsChanged) at.insert(at.end(), widgetsAt_.begin(), widgetsAt_.end());
    at.insert(at.end(), polledAt_.begin(), polledAt_.end());
    // Sorting restores the walk's order and puts repeats side by side. An object that both moved
    // and was switched appears twice, so 7, 2, 7 becomes 2, 7 and is compared once.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    // Passing the recorded parent means no "par" entry can come from here; a new parent is noticed
    // by a walk.
    for (std::size_t i : at) Compare(order_[i], order_[i].parent, false, widgetsChanged, l);
}

SceneMirror::Hot SceneMirror::StartTracking(const GameObject& o, int parentId, Lists& l) {
    // New: its whole description goes in "add", and tracking starts from it.
    const Transform& x = o.transform();
    Tracked& t = tracked_[&o];  // map nodes stay put: `cold` outlives rehashes
    // Filled by position, so the values must stay in the order of Hot's members. Ids are not
    // reused before the next snapshot, so an id in "del" cannot be mistaken for a newer object's.
    Hot h{&o,
          &t,
          x.version(),
          nextId_++,
          parentId,
          o.activeSelf(),
          HasWidget(o),
          o.GetComponent<VehicleController>() != nullptr,
          o.GetComponent<LineRenderer>() != nullptr,
          ScrollsTexture(o)};
    // The same values go into the description below, so the Compare that follows finds no
    // difference and does not send the transform twice.
    t.p = x.localPosition();
    t.s = x.localScale();
    t.q = x.localRotation();
    if (h.ui) t.uiState = WidgetState(o);
    t.steer = std::numeric_limits<float>::quiet_NaN();  // vehicle state goes out now
    // Kept as it was at the start: a stale copy only makes the fallback above resend a flag
    // or a parent that the page already has.
    t.hot = h;
    Comma(l.add);
    l.add += ObjectJson(o, h.id, parentId).dump(-1, ' ', false, json::error_handler_t::replace);
    return h;
}

// Adds an entry to a list for each difference and updates the remembered value, in `h` or in its
// cold part, so the same change is not sent again. `h` must therefore be the entry that is kept,
// not a copy.
void SceneMirror::Compare(Hot& h, int parentId, bool isNew, bool widgetsChanged, Lists& l) {
    const GameObject& o = *h.obj;
    const Transform& x = o.transform();
    Tracked& t = *h.cold;
    // The version is a cheap first test. It can change while the values end up equal, as when an
    // object is moved and put back, so the values are compared before anything is sent.
    if (h.version != x.version()) {
        h.version = x.version();
        const Vec3 p = x.localPosition(), s = x.localScale();
        const Quat q = x.localRotation();
        if (!SameVec(p, t.p) || !SameVec(s, t.s) || q.x != t.q.x || q.y != t.q.y || q.z != t.q.z ||
            q.w != t.q.w) {
            // The exact values are remembered, not the rounded ones. Entries are absolute, so
            // rounding errors do not add up on the page.
            t.p = p;
            t.s = s;
            t.q = q;
            Comma(l.tr);
            // Whole millimetres, ten-thousandths and thousandths: integers print fast.
            const long long v[] = {h.id,
                                   Fixed(p.x, 1e3),
                                   Fixed(p.y, 1e3),
                                   Fixed(p.z, 1e3),
                                   Fixed(q.x, 1e4),
                                   Fixed(q.y, 1e4),
                                   Fixed(q.z, 1e4),
                                   Fixed(q.w, 1e4),
                                   Fixed(s.x, 1e3),
                                   Fixed(s.y, 1e3),
                                   Fixed(s.z, 1e3)};
            // The first number is preceded by the bracket and the others by a comma. Object 7 at
            // (1.5, 0, -2), unrotated and at scale 1, gives
            // [7,1500,0,-2000,0,0,0,10000,1000,1000,1000].
            char sep = '[';
            for (long long n : v) {
                l.tr += sep;
                l.tr += fmt::format_int(n).c_str();
                sep = ',';
            }
            l.tr += ']';
        }
    }
    // The object's own switch, not whether its parents are on: switching off a parent sends one
    // entry, not one for each child.
    if (h.active != o.activeSelf()) {
        h.active = o.activeSelf();
        Comma(l.on);
        fmt::format_to(std::back_inserter(l.on), "[{},{}]", h.id, h.active ? 1 : 0);
    }
    if (h.parent != parentId) {
        h.parent = parentId;
        Comma(l.par);
        fmt::format_to(std::back_inserter(l.par), "[{},{}]", h.id, parentId);
    }
    // A new object already carries its widget state in its description.
    if (h.ui && widgetsChanged && !isNew) {
        std::string state = WidgetState(o);
        if (state != t.uiState) {
            Comma(l.ui);
            fmt::format_to(std::back_inserter(l.ui), "[{},{}]", h.id, state);
            t.uiState = std::move(state);
        }
    }
    // Changes on a vehicle that is switched off are held back and compared with the last values
    // sent once it is active again.
    if (h.vehicle && o.activeInHierarchy()) {
        if (auto* v = o.GetComponent<VehicleController>()) {
            // Rounded to a tenth before comparing, so 12.31 and 12.34 both count as 12.3 and send
            // nothing new.
            const float steer = std::round(v->steerAngle() * 10) / 10;
            const int gear = static_cast<int>(v->gear());
            // NaN equals nothing, so the NaN set by StartTracking forces a first entry even when
            // the wheels are straight.
            if (!(steer == t.steer) || gear != t.gear) {
                t.steer = steer;
                t.gear = gear;
                Comma(l.veh);
                fmt::format_to(std::back_inserter(l.veh), "[{},{:.1f},{}]", h.id, steer, gear);
            }
        }
    }
    if (h.line) {
        // The guide line's points move without an event: compared each frame.
        if (auto* lr = o.GetComponent<LineRenderer>()) {
            std::vector<Vec3> pts = lr->WorldPositions();
            const bool same = pts.size() == t.linePoints.size() &&
                              std::equal(pts.begin(), pts.end(), t.linePoints.begin(), SameVec);
            // A new line without points equals the empty list it starts with; the isNew test still
            // sends it, so the page learns its width and that it is empty.
            if (isNew || !same) {
                Comma(l.lines);
                // An entry is the id, the width and one flat run of x, y, z values to two
                // decimals.
                fmt::format_to(std::back_inserter(l.lines), "[{},{:.2f},[", h.id, lr->width);
                for (std::size_t i = 0; i < pts.size(); ++i)
                    fmt::format_to(std::back_inserter(l.lines), "{}{:.2f},{:.2f},{:.2f}",
                                   i ? "," : "", pts[i].x, pts[i].y, pts[i].z);
                l.lines += "]]";
                t.linePoints = std::move(pts);
            }
        }
    }
    if (h.scroll) {
        // Scrolled by an effect without a transform change: compared each frame.
        if (Material* m = o.GetComponent<Renderer>()->material()) {
            // Compared after wrapping, so an offset going from 1.25 to 2.25 stays at 2500 and
            // sends nothing.
            const TexOffset off = m->GetTextureOffset(kMainTex);
            const long long u = Wrapped(off.x), v = Wrapped(off.y);
            if (u != t.u || v != t.v) {
                t.u = u;
                t.v = v;
                Comma(l.uv);
                fmt::format_to(std::back_inserter(l.uv), "[{},{},{}]", h.id, u, v);
            }
        }
    }
}

// After a walk, order_ holds the objects met and tracked_ may still hold older ones. With five
// tracked and four met, the set below finds the one whose id goes in "del".
void SceneMirror::ListGone(Lists& l) {
    // Each object of the tree is met once: as many met as tracked, and none is gone.
    if (order_.size() == tracked_.size()) return;
    std::unordered_set<const GameObject*> live;
    live.reserve(order_.size());
    for (const Hot& h : order_) live.insert(h.obj);
    for (auto it = tracked_.begin(); it != tracked_.end();) {
        if (!live.count(it->first)) {
            Comma(l.del);
            // The id is read before the entry is erased; erase then returns the next position, so
            // the loop must not advance again.
            l.del += std::to_string(it->second.hot.id);
            it = tracked_.erase(it);
        } else {
            ++it;
        }
    }
}

// Each value goes out when it differs from the last one sent, and in any snapshot. The camera is
// sent as an id, 0 when there is none or it is not tracked; since a snapshot renumbers the
// objects, an equal id there would prove nothing.
void SceneMirror::AppendView(std::string& out, bool full) {
    int cam = 0;
    if (const GameObject* c = LiveCameraObject(engine_))
        if (auto it = tracked_.find(c); it != tracked_.end()) cam = it->second.hot.id;
    if (full || cam != camera_) fmt::format_to(std::back_inserter(out), ",\"camera\":{}", cam);
    camera_ = cam;
    const int scheme = MobileControls::Of(engine_).controlScheme;
    if (full || scheme != scheme_)
        fmt::format_to(std::back_inserter(out), ",\"scheme\":{}", scheme);
    scheme_ = scheme;
    // Not compared from frame to frame: the page gets it with snapshots.
    if (full)
        fmt::format_to(std::back_inserter(out), ",\"wheelLock\":{}", MobileControls::wheelLock);
    const int controls = DrivingControlsShown(engine_) ? 1 : 0;
    if (full || controls != controls_)
        fmt::format_to(std::back_inserter(out), ",\"controls\":{}", controls);
    controls_ = controls;
}

// Empty lists are left out, so a quiet frame is little more than its header. The add list is
// called "objects" in a snapshot, where it is the whole scene and not an addition.
void SceneMirror::AppendLists(std::string& out, bool full, const Lists& l) {
    auto put = [&out](const char* key, const std::string& list) {
        if (list.empty()) return;
        fmt::format_to(std::back_inserter(out), ",\"{}\":[{}]", key, list);
    };
    put(full ? "objects" : "add", l.add);
    put("del", l.del);
    put("tr", l.tr);
    put("on", l.on);
    put("par", l.par);
    put("ui", l.ui);
    put("veh", l.veh);
    put("lines", l.lines);
    put("uv", l.uv);
    put("events", events_);
    // Emptied once written, so an event goes out in one message, be it a snapshot or a frame.
    events_.clear();
    out += '}';
}

}  // namespace ds::app
