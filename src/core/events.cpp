/*
 * Delivers events synchronously to subscribed callbacks and looks up event types and fields by
 * name. The stream and a running Publish share ownership of one listener list, while each
 * Subscription holds a weak pointer and an id into it. Subscribing appends to that list; resetting
 * or destroying the handle takes the entry out again.
 */
#include "core/events.h"

#include <algorithm>

namespace ds {

std::optional<EventType> EventTypeNamed(std::string_view name) {
    for (const auto& [type, n] : kEventTypes)
        if (n == name) return type;
    return std::nullopt;
}

const EventValue* Event::Find(std::string_view key) const {
    // The first match wins if a key occurs twice; the returned pointer is into `fields`, so
    // changing that vector can invalidate it.
    for (const auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

std::string Event::Str(std::string_view key) const {
    const EventValue* v = Find(key);
    if (const auto* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return {};
}

std::int64_t Event::Int(std::string_view key) const {
    const EventValue* v = Find(key);
    // No conversion between alternatives: a bool true or a double 3.0 reads as 0 here.
    if (const auto* i = v ? std::get_if<std::int64_t>(v) : nullptr) return *i;
    return 0;
}

struct Subscription::Listeners {
    struct Entry {
        std::uint64_t id;
        EventStream::Listener fn;
    };
    std::vector<Entry> entries;
    // Starts at 1, so the id 0 of an empty Subscription matches no entry.
    std::uint64_t nextId = 1;
    int publishing = 0;
    bool removedDuringPublish = false;
    bool* active = nullptr;  // the owning stream's flag

    void Remove(std::uint64_t id) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [id](const Entry& en) { return en.id == id; });
        if (it == entries.end()) return;
        if (publishing > 0) {
            // Erasing here would shift the entries under Publish's index: if listener 1 removed
            // entry 0, entry 2 would move to slot 1 and the walk, going on to 2, would skip it.
            it->fn = nullptr;
            removedDuringPublish = true;
        } else {
            entries.erase(it);
        }
        if (active) *active = !entries.empty();
    }
};

Subscription& Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        // Drops the listener held so far before taking over the other one.
        Reset();
        stream_ = std::move(o.stream_);
        o.stream_.reset();
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

void Subscription::Reset() {
    if (auto s = stream_.lock()) s->Remove(id_);
    stream_.reset();
}

EventStream::EventStream() : listeners_(std::make_shared<Subscription::Listeners>()) {
    listeners_->active = &active_;
}

EventStream::~EventStream() {
    // A Publish still running can keep the list alive past this point, and a later Remove must not
    // write to the dead stream's flag.
    listeners_->active = nullptr;
}

Subscription EventStream::Subscribe(Listener l) {
    std::uint64_t id = listeners_->nextId++;
    listeners_->entries.push_back({id, std::move(l)});
    active_ = true;
    return Subscription(listeners_, id);
}

void EventStream::Publish(const Event& e) {
    if (muted_) return;
    // Held for the walk: the listener list must outlive it whatever a listener does.
    std::shared_ptr<Subscription::Listeners> keep = listeners_;
    auto& ls = *keep;
    ++ls.publishing;
    // Index loop: a listener may subscribe or unsubscribe while we walk.
    for (std::size_t i = 0; i < ls.entries.size(); ++i)
        if (ls.entries[i].fn) ls.entries[i].fn(e);
    // Only the outermost Publish compacts; a nested one brings the count from 2 to 1 and leaves
    // the slots the outer walk is still indexing.
    if (--ls.publishing == 0 && ls.removedDuringPublish) {
        std::erase_if(ls.entries, [](const auto& en) { return !en.fn; });
        ls.removedDuringPublish = false;
    }
}

}  // namespace ds
