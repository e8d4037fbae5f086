#include "core/events.h"

#include <algorithm>

namespace ds {

const EventValue* Event::Find(std::string_view key) const {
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
    if (const auto* i = v ? std::get_if<std::int64_t>(v) : nullptr) return *i;
    return 0;
}

Subscription& Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        Reset();
        stream_ = std::exchange(o.stream_, nullptr);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

void Subscription::Reset() {
    if (stream_) stream_->Remove(id_);
    stream_ = nullptr;
}

EventStream::~EventStream() = default;

Subscription EventStream::Subscribe(Listener l) {
    std::uint64_t id = nextId_++;
    listeners_.push_back({id, std::move(l)});
    return Subscription(this, id);
}

void EventStream::Publish(const Event& e) {
    if (muted_) return;
    ++publishing_;
    // Index loop: a listener may subscribe or unsubscribe while we walk.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (listeners_[i].fn) listeners_[i].fn(e);
    if (--publishing_ == 0 && removedDuringPublish_) {
        std::erase_if(listeners_, [](const Entry& en) { return !en.fn; });
        removedDuringPublish_ = false;
    }
}

void EventStream::Remove(std::uint64_t id) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [id](const Entry& en) { return en.id == id; });
    if (it == listeners_.end()) return;
    if (publishing_ > 0) {
        it->fn = nullptr;
        removedDuringPublish_ = true;
    } else {
        listeners_.erase(it);
    }
}

}  // namespace ds

namespace ds {
EventStream& Events() {
    static EventStream stream;
    return stream;
}
}  // namespace ds
