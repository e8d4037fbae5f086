// The event stream: everything a player would see or hear, and everything that persists.
// Each engine owns one (engine.events()); the headless runner's trace writer subscribes to it,
// tests subscribe to assert on it.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ds {

/// What an event tells; docs/trace.md says when each is emitted and which fields it carries.
/// A new type goes last, here and in kEventTypes.
enum class EventType : std::uint8_t {
    Log,
    Active,
    Scene,
    Camera,
    Level,
    Pref,
    App,
    Url,
    Vibrate,
    Quit,
    Script,
    Input,
    Ad,
    Audio,
    Anim,
    Timeline,
    Waypoint,
    Tween,
    Vignette,
    Text,
    Image,
    Sprite,
    Slider,
    Button,
    Press,
    Release,
    Traffic,
    Vehicle,
    Controls,
    Line,
};

/// Every event type with the name the trace writes for it, in the enum's order.
inline constexpr std::pair<EventType, std::string_view> kEventTypes[] = {
    {EventType::Log, "log"},
    {EventType::Active, "active"},
    {EventType::Scene, "scene"},
    {EventType::Camera, "camera"},
    {EventType::Level, "level"},
    {EventType::Pref, "pref"},
    {EventType::App, "app"},
    {EventType::Url, "url"},
    {EventType::Vibrate, "vibrate"},
    {EventType::Quit, "quit"},
    {EventType::Script, "script"},
    {EventType::Input, "input"},
    {EventType::Ad, "ad"},
    {EventType::Audio, "audio"},
    {EventType::Anim, "anim"},
    {EventType::Timeline, "timeline"},
    {EventType::Waypoint, "waypoint"},
    {EventType::Tween, "tween"},
    {EventType::Vignette, "vignette"},
    {EventType::Text, "text"},
    {EventType::Image, "image"},
    {EventType::Sprite, "sprite"},
    {EventType::Slider, "slider"},
    {EventType::Button, "button"},
    {EventType::Press, "press"},
    {EventType::Release, "release"},
    {EventType::Traffic, "traffic"},
    {EventType::Vehicle, "vehicle"},
    {EventType::Controls, "controls"},
    {EventType::Line, "line"},
};

consteval bool EventTypesInOrder() {
    for (std::size_t i = 0; i < std::size(kEventTypes); ++i)
        if (static_cast<std::size_t>(kEventTypes[i].first) != i) return false;
    return true;
}
static_assert(EventTypesInOrder() && std::size(kEventTypes) == std::size_t(EventType::Line) + 1,
              "kEventTypes lists every EventType once, in the enum's order");

/// The trace's name of `t`.
constexpr std::string_view Name(EventType t) {
    return kEventTypes[static_cast<std::size_t>(t)].second;
}
/// The event type the trace calls `name`, or nullopt for a name it never writes.
std::optional<EventType> EventTypeNamed(std::string_view name);

using EventValue = std::variant<std::int64_t, double, bool, std::string>;

struct Event {
    EventType type = EventType::Log;
    std::vector<std::pair<std::string, EventValue>> fields;

    /// The field's value, or nullptr when the event has no such field.
    const EventValue* Find(std::string_view key) const;
    std::string Str(std::string_view key) const;   ///< text of a string field, else ""
    std::int64_t Int(std::string_view key) const;  ///< integer field, else 0
};

class EventStream;

/// Scoped connection: the listener is removed when this goes away. It may outlive its
/// stream (an engine destroyed first): then it does nothing.
class Subscription {
  public:
    Subscription() = default;
    Subscription(Subscription&& o) noexcept { *this = std::move(o); }
    Subscription& operator=(Subscription&& o) noexcept;
    ~Subscription() { Reset(); }
    void Reset();

  private:
    friend class EventStream;
    struct Listeners;
    Subscription(std::weak_ptr<Listeners> s, std::uint64_t id) : stream_(std::move(s)), id_(id) {}
    std::weak_ptr<Listeners> stream_;
    std::uint64_t id_ = 0;
};

class EventStream {
  public:
    using Listener = std::function<void(const Event&)>;

    EventStream();
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;
    [[nodiscard]] Subscription Subscribe(Listener l);
    bool Active() const { return active_ && muted_ == 0; }
    void Publish(const Event& e);
    /// Nests: while muted, the stream is inactive and publishes nothing (a null Ref's inert
    /// stand-in is acting in this stream's engine; see core/ref.h).
    void Mute(bool on) { muted_ += on ? 1 : -1; }
    bool Muted() const { return muted_ != 0; }

    /// Builds the event only when someone listens:
    /// Emit(EventType::Audio, "object", name, "clip", clip).
    template <class... KV>
    void Emit(EventType type, KV&&... kv) {
        if (!Active()) return;
        Event e{type, {}};
        e.fields.reserve(sizeof...(KV) / 2);
        Fill(e, std::forward<KV>(kv)...);
        Publish(e);
    }

  private:
    friend class Subscription;
    static void Fill(Event&) {}
    template <class V, class... Rest>
    static void Fill(Event& e, std::string_view key, V&& value, Rest&&... rest) {
        e.fields.emplace_back(std::string(key), ToValue(std::forward<V>(value)));
        Fill(e, std::forward<Rest>(rest)...);
    }
    template <class V>
    static EventValue ToValue(V&& v) {
        using D = std::decay_t<V>;
        if constexpr (std::is_same_v<D, bool>) {
            return v;
        } else if constexpr (std::is_integral_v<D>) {
            return static_cast<std::int64_t>(v);
        } else if constexpr (std::is_floating_point_v<D>) {
            return static_cast<double>(v);
        } else {
            return std::string(std::string_view(v));
        }
    }
    std::shared_ptr<Subscription::Listeners> listeners_;
    bool active_ = false;  // mirrors "has listeners", read on every Emit
    int muted_ = 0;
};

}  // namespace ds
