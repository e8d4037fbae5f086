// The engine's per-class update buckets: the live, started components of one class that take
// part in one frame phase, walked without virtual dispatch (see Engine::RunPhase).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/component.h"

namespace ds {

enum Phase { kFixedUpdate = 0, kUpdate = 1, kLateUpdate = 2 };

/// The live, started components of one class that take part in one phase, called without
/// virtual dispatch. Removal during a walk leaves a hole that is swept after the walk.
class Bucket {
  public:
    virtual ~Bucket() = default;
    virtual void Run() = 0;
    void Add(Component& c, int phase);
    void Remove(Component& c, int phase);
    void Sweep(int phase);
    std::size_t size() const { return items_.size(); }

  protected:
    std::vector<Component*> items_;
    bool holes_ = false;
};

template <class T, int P>
class TypedBucket final : public Bucket {
  public:
    void Run() override {
        const std::size_t n = items_.size();  // added during the walk: next frame
        for (std::size_t i = 0; i < n; ++i) {
            if (Component* c = items_[i]) {
                T* t = static_cast<T*>(c);
                if constexpr (P == kFixedUpdate)
                    t->T::FixedUpdate();
                else if constexpr (P == kUpdate)
                    t->T::Update();
                else
                    t->T::LateUpdate();
            }
        }
    }
};

struct ComponentType {
    std::unique_ptr<Bucket> phase[3];  // null for a phase the class does not override
};

}  // namespace ds
