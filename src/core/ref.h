// References to scene objects and components that cannot dangle.
//
//   Ref<GameObject> FinePnl;                    // designer-set: Field(v, "FinePnl", FinePnl)
//   std::vector<Ref<GameObject>> levels;        // a list of them
//   if (auto* p = FinePnl.get()) p->SetActive(true);   // null when unset or destroyed
//   FinePnl->SetActive(true);                   // the target, or a failed check (see ->)
//
// What a Ref guarantees:
//  - It reads null from the moment its target is destroyed (when the engine's destroy pass
//    reaches it, before its memory goes), in every build, whatever reuses that memory later:
//    the component pool recycles slots, and a Ref never becomes a Ref to the newcomer.
//  - It decides liveness from its handle alone ({slot, generation} in a process-wide table of
//    generations whose slots are never freed); it never reads its target's memory to do so.
//  - A read is one load of the slot's generation and a compare (see bench/engine).
//  - Like the scene, Refs belong to the main thread.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ds {

class GameObject;
class Component;
class Engine;
template <class T>
class ComponentPool;

namespace detail {

/// The process-wide handle table: one generation per slot, odd while the slot's object or
/// component lives. Objects and components take a slot when made and give it back when
/// destroyed; slots live in chunks that are never freed, so a Ref may always read its own.
/// Slot 0 is never handed out: it stays at generation 0, which is what an empty Ref holds.
class RefTable {
  public:
    static constexpr std::uint32_t kChunkBits = 12;
    static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr std::uint32_t kChunks = 1u << 12;
    static constexpr std::uint32_t kNone = kChunkSize * kChunks - 1;  // fits a 24-bit field
    /// A live slot; the caller keeps its index.
    static std::uint32_t Acquire();
    /// Retires the slot (Refs to it read null from now on); kNone does nothing.
    static void Release(std::uint32_t index);
    /// The slot's generation; kNone reads as slot 0.
    static std::uint32_t Generation(std::uint32_t index) { return index == kNone ? 0 : At(index); }
    static std::uint32_t At(std::uint32_t index) {
        return chunks_[index >> kChunkBits][index & (kChunkSize - 1)];
    }

  private:
    static inline constinit std::uint32_t first_[kChunkSize] = {};
    static inline constinit std::uint32_t* chunks_[kChunks] = {first_};
    friend struct TableAccess;
};

/// The slot index of a live object or component (kNone once destroyed).
std::uint32_t HandleOf(const GameObject* o);
std::uint32_t HandleOf(const Component* c);
/// Gives the target's slot back (once; later calls do nothing): Refs to it read null.
void RetireRef(GameObject& o);
void RetireRef(Component& c);

/// The cold path of a null Ref's -> or *: a failed DS_ASSERT naming the owner and field (once
/// per place in a release game), then the start of an inert call (events muted).
void NullRefUsed(const void* ref, bool expired, const std::type_info& type);
/// Ends the inert call begun by NullRefUsed.
void EndInertCall();
/// The engine's stand-ins: an inactive object marked destroyed, and never-awoken components
/// on it (one per class), which the inert call acts on.
GameObject* InertObject();
/// Aborts, after a log line, when `make` is null (the class can have no stand-in).
Component* InertComponent(const std::type_info& type, Component* (*make)());
/// Drops an engine's stand-ins as it goes, so none outlives it or greets a later engine.
void ForgetInerts(const Engine& e);
/// How many engines hold stand-ins now.
std::size_t EnginesWithInerts();
/// The cold path of At(): one log line naming the list's owner and field, once per place.
void ShortList(const void* list, long long index, std::size_t size);
/// The cold path of GameObject::ChildAt: `at` has no child path[step]; once per object and path.
void ShortChildPath(const GameObject& from, std::initializer_list<int> path, int step,
                    const GameObject& at);

}  // namespace detail

template <class T>
class Ref {
    static_assert(!std::is_pointer_v<T>);

  public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT: a Ref reads like the pointer it replaces
    Ref(T* p) : p_(p), index_(p ? Handle(p) : 0), gen_(Generation(index_)) {  // NOLINT
        if (index_ == detail::RefTable::kNone) *this = {};                    // already destroyed
    }
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) Ref(const Ref<U>& o)
        : p_(o.p_), index_(o.index_), gen_(o.gen_) {}  // NOLINT: widening

    /// The target, or nullptr when unset or destroyed.
    T* get() const noexcept {
        // A branch, not a select: the target's load then need not wait for the generation's.
        if (__builtin_expect(detail::RefTable::At(index_) == gen_, 1)) return p_;
        return nullptr;
    }
    explicit operator bool() const noexcept { return get() != nullptr; }
    /// Was set to a target that has been destroyed since.
    bool expired() const noexcept { return index_ != 0 && !get(); }

    /// Holds what -> returns for the length of the full expression, so a call made on the
    /// stand-in has its events muted until it returns.
    class Arrow {
      public:
        T* operator->() const noexcept { return p_; }
        ~Arrow() {
            if (inert_) [[unlikely]]
                detail::EndInertCall();
        }
        Arrow(const Arrow&) = delete;
        Arrow& operator=(const Arrow&) = delete;

      private:
        friend class Ref;
        Arrow(T* p, bool inert) : p_(p), inert_(inert) {}
        T* p_;
        bool inert_;
    };
    /// The target. When null: a failed DS_ASSERT (aborts in tests and debug builds); in a
    /// release game one log line names the owner and field (once per place), and the call goes
    /// to an inert stand-in (an inactive object, or a never-awoken component of the class on
    /// it) with its trace events and log lines muted, so it changes nothing the player sees.
    /// A method that writes statics still writes them: test with get() where that matters.
    Arrow operator->() const {
        if (T* p = get()) [[likely]]
            return Arrow(p, false);
        return Arrow(Inert(), true);
    }
    /// As ->, but without muting: the caller holds the stand-in beyond one call.
    T& operator*() const {
        if (T* p = get()) [[likely]]
            return *p;
        T* s = Inert();
        detail::EndInertCall();
        return *s;
    }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a; }

  private:
    template <class U>
    friend class Ref;
    static std::uint32_t Handle(T* p) {
        if constexpr (std::is_same_v<T, GameObject>)
            return detail::HandleOf(p);
        else
            return detail::HandleOf(static_cast<const Component*>(p));
    }
    static std::uint32_t Generation(std::uint32_t i) { return detail::RefTable::Generation(i); }
    [[gnu::cold, gnu::noinline]] T* Inert() const {
        detail::NullRefUsed(this, expired(), typeid(T));
        if constexpr (std::is_same_v<T, GameObject>) {
            return detail::InertObject();
        } else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            return static_cast<T*>(detail::InertComponent(
                typeid(T), []() -> Component* { return ComponentPool<T>::New(); }));
        } else {
            // No stand-in can be made for an abstract class or one without a default
            // constructor: there is no harmless way on.
            return static_cast<T*>(detail::InertComponent(typeid(T), nullptr));
        }
    }

    T* p_ = nullptr;           // meaningful only while the generation matches
    std::uint32_t index_ = 0;  // slot 0: never live, generation 0
    std::uint32_t gen_ = 0;
};

/// Entry `i` of a designer-set list indexed by level or vehicle number. Guarantees: the entry
/// when the list has one at `i`; otherwise T{} (a null Ref, 0, an empty name) and one log line
/// naming the owning component's object path and the field (once per list and index while its
/// owner lives; every time for a list that is no component's field).
template <class T, class A>
T At(const std::vector<T, A>& list, long long i) {
    if (i >= 0 && static_cast<unsigned long long>(i) < list.size()) [[likely]]
        return list[static_cast<std::size_t>(i)];
    detail::ShortList(&list, i, list.size());
    return T{};
}

}  // namespace ds
