// The component pool: components of one class side by side, slots recycled.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/component.h"

#if defined(__SANITIZE_ADDRESS__)
#define DS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DS_ASAN 1
#endif
#endif
#ifndef DS_ASAN
#define DS_ASAN 0
#endif
#if DS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace ds {

/// Components of one class live side by side, so the per-class update loop walks memory in
/// order instead of hopping across the heap. Slots are recycled, never returned: a stale
/// Component* may point at a newer component of the class, which is why fields hold Refs.
/// Sanitizer builds use the same pool, with free slots poisoned so that a read through a stale
/// pointer before the slot is reused is reported.
template <class T>
class ComponentPool {
  public:
    template <class... Args>
    static T* New(Args&&... args) {
        Pool& p = Get();
        Slot* slot;
        if (p.free) {
            slot = p.free;
            Unpoison(slot);
            p.free = slot->next;
        } else {
            if (p.used == kChunk || p.chunks.empty()) {
                p.chunks.emplace_back(static_cast<Slot*>(
                    ::operator new (sizeof(Slot) * kChunk, std::align_val_t{kAlign})));
                Poison(p.chunks.back().get(), kChunk);
                p.used = 0;
            }
            slot = &p.chunks.back().get()[p.used++];
            Unpoison(slot);
        }
        T* t = new (slot) T(std::forward<Args>(args)...);
        static_cast<Component*>(t)->release_ = &Delete;
        return t;
    }

  private:
    static void Delete(Component* c) {
        T* t = static_cast<T*>(c);
        t->~T();
        auto* s = reinterpret_cast<Slot*>(t);
        s->next = Get().free;
        Get().free = s;
        Poison(s);
    }
    union Slot {
        Slot* next;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    static void Poison([[maybe_unused]] Slot* s, [[maybe_unused]] std::size_t n = 1) {
#if DS_ASAN
        ASAN_POISON_MEMORY_REGION(s, sizeof(Slot) * n);
#endif
    }
    static void Unpoison([[maybe_unused]] Slot* s, [[maybe_unused]] std::size_t n = 1) {
#if DS_ASAN
        ASAN_UNPOISON_MEMORY_REGION(s, sizeof(Slot) * n);
#endif
    }
    static constexpr std::size_t kChunk = 256;
    static constexpr std::size_t kAlign = alignof(Slot) > 64 ? alignof(Slot) : 64;  // whole lines
    struct ChunkFree {
        void operator()(Slot* s) const {
            Unpoison(s, kChunk);
            ::operator delete (s, std::align_val_t{kAlign});
        }
    };
    struct Pool {
        std::vector<std::unique_ptr<Slot, ChunkFree>> chunks;
        std::size_t used = 0;
        Slot* free = nullptr;
    };
    static Pool& Get() {
        static Pool pool;
        return pool;
    }
};

}  // namespace ds
