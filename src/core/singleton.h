// SceneSingleton<T>: the static "the live one of its kind" field of a game class
// (Gamemanager::instance, UIScript::UIs, Level::instance...).
//
//   static inline SceneSingleton<Gamemanager> instance;   // in the class
//   instance.Claim(this);                                 // in its Start (or Awake)
//   if (Gamemanager* gm = Gamemanager::instance.get()) gm->fail();
//
// Guarantees:
//  - Claim makes the claimer the live one; a later claimer replaces an earlier one.
//  - The engine clears it as the claiming component is destroyed (its OnDestroy has run, its
//    memory is still there), scene changes included, so nothing reached through it belongs to
//    an unloaded scene. A destroyed earlier claimer leaves a later one's claim alone.
//  - Reading it while no component holds it gives nullptr; `->` and `*` on it are programmer
//    errors (DS_ASSERT): test it first.
//  - T may be an interface that the claiming component implements, so a folder below the
//    component's own can read it through that interface.
// Main thread only, like every component call.
#pragma once

#include <concepts>
#include <cstddef>

#include "core/assert.h"

namespace ds {

class Component;

/// The untyped part of every SceneSingleton: who holds it, and the list of held ones that
/// the engine looks through when a component goes.
class SceneSingletonSlot {
  public:
    SceneSingletonSlot() = default;
    SceneSingletonSlot(const SceneSingletonSlot&) = delete;
    SceneSingletonSlot& operator=(const SceneSingletonSlot&) = delete;

    /// The component that holds it, or nullptr.
    Component* component() const { return owner_; }

    /// Clears every singleton that `c` holds; the engine calls it as `c` is destroyed.
    static void Release(const Component& c) {
        if (!held_) return;  // the common case: no singleton is held at all
        for (SceneSingletonSlot** p = &held_; *p;) {
            SceneSingletonSlot* s = *p;
            if (s->owner_ == &c) {
                *p = s->next_;
                s->next_ = nullptr;
                s->owner_ = nullptr;
                s->ptr_ = nullptr;
            } else {
                p = &s->next_;
            }
        }
    }

  protected:
    void Hold(Component* owner, void* ptr) {
        if (!owner_) {
            next_ = held_;
            held_ = this;
        }
        owner_ = owner;
        ptr_ = ptr;
    }
    void* ptr_ = nullptr;

  private:
    Component* owner_ = nullptr;
    SceneSingletonSlot* next_ = nullptr;  // in the held list while owner_ is set
    // Constant-initialised: no order of static construction or destruction can reach it.
    static constinit inline SceneSingletonSlot* held_ = nullptr;
};

template <class T>
class SceneSingleton : public SceneSingletonSlot {
  public:
    /// Makes `self` the live one, until it is destroyed or another claims it.
    template <class U>
    requires std::derived_from<U, T> && std::derived_from<U, Component>
    void Claim(U* self) { Hold(static_cast<Component*>(self), static_cast<T*>(self)); }

    /// The live one, or nullptr.
    T* get() const { return static_cast<T*>(ptr_); }
    explicit operator bool() const { return ptr_ != nullptr; }
    T* operator->() const {
        DS_ASSERT(ptr_, "a scene singleton was called through while nothing holds it");
        return get();
    }
    T& operator*() const {
        DS_ASSERT(ptr_, "a scene singleton was read while nothing holds it");
        return *get();
    }
    friend bool operator==(const SceneSingleton& s, std::nullptr_t) { return !s.ptr_; }
    friend bool operator==(const SceneSingleton& s, const T* p) { return s.get() == p; }
};

}  // namespace ds
