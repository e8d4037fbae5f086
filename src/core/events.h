// The event stream: everything a player would see or hear, and everything that persists.
// Each engine owns one (engine.events()); the headless runner's trace writer subscribes to it,
// tests subscribe to assert on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ds {

using EventValue = std::variant<std::int64_t, double, bool, std::string>;

struct Event {
    std::string type;  // "log", "active", "text", "audio", "pref", "scene", "ad", ...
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

    /// Builds the event only when someone listens: Emit("audio", "object", name, "clip", clip).
    template <class... KV>
    void Emit(std::string_view type, KV&&... kv) {
        if (!Active()) return;
        Event e{std::string(type), {}};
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
