// Designer-set fields and bound operations, declared once per component and walked by the
// scene loader, the validator and the trace.
//
//   void Fields(FieldVisitor& v) override {
//       Field(v, "levels", levels);        // std::vector<GameObject*>
//       Field(v, "Player", Player);        // Rigidbody*
//       Field(v, "speed", speed);          // float
//   }
//   void Operations(OperationTable& t) override {
//       t.Add("Next", [this] { Next(); });
//       t.Add("SelectlevelHFA", [this](int n) { SelectlevelHFA(n); });
//   }
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "core/math.h"

namespace ds {

class Component;
class GameObject;
class FieldVisitor;

/// An asset named in scene data (audio clip, sprite, material); resolved by name at run time.
enum class AssetKind { AudioClip, Sprite, Material, Texture };
template <AssetKind K>
struct Asset {
    std::string name;
    bool Empty() const { return name.empty(); }
    bool operator==(const Asset&) const = default;
};
using AudioClipRef = Asset<AssetKind::AudioClip>;
using SpriteRef = Asset<AssetKind::Sprite>;
using MaterialRef = Asset<AssetKind::Material>;

/// A component reference of a statically known type, type-erased for the visitor.
struct ComponentSlot {
    Component** slot;
    const std::type_info* type;         // the declared type, for messages and the registry
    bool (*accepts)(const Component*);  // is this component of the declared type?
};

/// A list field, type-erased: size, resize, and a visit of one element.
struct ListSlot {
    void* list;
    std::size_t (*size)(void*);
    void (*resize)(void*, std::size_t);
    void (*visit)(void*, std::size_t index, FieldVisitor&);
};

class FieldVisitor {
  public:
    virtual ~FieldVisitor() = default;
    virtual void Visit(std::string_view name, int& v) = 0;
    virtual void Visit(std::string_view name, float& v) = 0;
    virtual void Visit(std::string_view name, bool& v) = 0;
    virtual void Visit(std::string_view name, std::string& v) = 0;
    virtual void Visit(std::string_view name, Vec3& v) = 0;
    virtual void Visit(std::string_view name, GameObject*& v) = 0;
    virtual void Visit(std::string_view name, ComponentSlot v) = 0;
    virtual void Visit(std::string_view name, AssetKind kind, std::string& assetName) = 0;
    virtual void Visit(std::string_view name, ListSlot v) = 0;
};

// Field(v, name, x) dispatches on x's type; every designer-set field goes through it.
inline void Field(FieldVisitor& v, std::string_view n, int& x) {
    v.Visit(n, x);
}
inline void Field(FieldVisitor& v, std::string_view n, float& x) {
    v.Visit(n, x);
}
inline void Field(FieldVisitor& v, std::string_view n, bool& x) {
    v.Visit(n, x);
}
inline void Field(FieldVisitor& v, std::string_view n, std::string& x) {
    v.Visit(n, x);
}
inline void Field(FieldVisitor& v, std::string_view n, Vec3& x) {
    v.Visit(n, x);
}
inline void Field(FieldVisitor& v, std::string_view n, GameObject*& x) {
    v.Visit(n, x);
}
template <AssetKind K>
void Field(FieldVisitor& v, std::string_view n, Asset<K>& x) {
    v.Visit(n, K, x.name);
}
template <class T>
requires std::is_base_of_v<Component, T>
void Field(FieldVisitor& v, std::string_view n, T*& x) {
    ComponentSlot s{reinterpret_cast<Component**>(&x), &typeid(T),
                    [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }};
    // The slot is written through Component**; keep it pointing at the T subobject.
    static_assert(std::is_convertible_v<T*, Component*>);
    Component* tmp = x;
    s.slot = &tmp;
    v.Visit(n, s);
    x = tmp ? dynamic_cast<T*>(tmp) : nullptr;
}
template <class T>
void Field(FieldVisitor& v, std::string_view n, std::vector<T>& list) {
    ListSlot s{&list, [](void* l) { return static_cast<std::vector<T>*>(l)->size(); },
               [](void* l, std::size_t k) { static_cast<std::vector<T>*>(l)->resize(k); },
               [](void* l, std::size_t i, FieldVisitor& fv) {
                   auto& vec = *static_cast<std::vector<T>*>(l);
                   if constexpr (std::is_same_v<T, bool>) {
                       bool b = vec[i];
                       Field(fv, "", b);
                       vec[i] = b;
                   } else {
                       Field(fv, "", vec[i]);
                   }
               }};
    v.Visit(n, s);
}

/// An operation's optional argument, as a button binding or a delayed call gives it.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

/// The named operations of a component: what buttons, sliders, animation events and
/// delayed calls may invoke.
class OperationTable {
  public:
    using Fn = std::function<void(const OpArg&)>;

    /// Adds an operation from a callable taking nothing, or one int, float, bool or string.
    template <class F>
    void Add(std::string name, F f) {
        using A = typename ArgOf<decltype(&F::operator())>::type;
        if constexpr (std::is_void_v<A>) {
            Put(std::move(name), 0, [f = std::move(f)](const OpArg&) { f(); });
        } else {
            constexpr std::size_t kind = std::is_same_v<A, int>           ? 1
                                         : std::is_same_v<A, float>       ? 2
                                         : std::is_same_v<A, bool>        ? 3
                                         : std::is_same_v<A, std::string> ? 4
                                                                          : 99;
            static_assert(kind != 99, "operations take nothing, or an int, float, bool or string");
            Put(std::move(name), kind,
                [f = std::move(f)](const OpArg& a) { f(std::get<kind>(a)); });
        }
    }

    /// nullptr when no operation has that name.
    const Fn* Find(std::string_view name) const;
    /// The argument kind an operation takes (monostate index 0 for none).
    std::size_t ArgKind(std::string_view name) const;
    const std::vector<std::string>& Names() const { return names_; }

  private:
    template <class T>
    struct ArgOf;
    template <class C, class R>
    struct ArgOf<R (C::*)() const> {
        using type = void;
    };
    template <class C, class R>
    struct ArgOf<R (C::*)()> {
        using type = void;
    };
    template <class C, class R, class A>
    struct ArgOf<R (C::*)(A) const> {
        using type = std::decay_t<A>;
    };
    template <class C, class R, class A>
    struct ArgOf<R (C::*)(A)> {
        using type = std::decay_t<A>;
    };
    struct Op {
        std::string name;
        std::size_t argKind;
        Fn fn;
    };
    void Put(std::string name, std::size_t kind, Fn fn);
    std::vector<Op> ops_;
    std::vector<std::string> names_;
};

}  // namespace ds
