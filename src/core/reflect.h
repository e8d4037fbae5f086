// Designer-set fields and bound operations, declared once per component and walked by the
// scene loader, the validator and the trace.
//
//   void Fields(FieldVisitor& v) override {
//       Field(v, "levels", levels);        // std::vector<Ref<GameObject>>
//       Field(v, "Player", Player);        // Ref<Rigidbody>
//       Field(v, "speed", speed);          // float
//   }
// References are Ref<...> (raw GameObject* or component pointers do not compile: they dangle).
//   void Operations(OperationTable& t) override {
//       t.Add("Next", &Mainmanu::Next);                  // a member: nothing or one argument
//       t.Add("SelectlevelHFA", [this](int n) { SelectlevelHFA(n); });
//   }
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "core/math.h"
#include "core/ref.h"

namespace ds {

class Component;
class GameObject;
class FieldVisitor;
struct OpBinding;

/// What the validator checks about a field beyond its type: Field(v, "levels", levels, kPerLevel).
enum FieldAttr : unsigned {
    kNoAttr = 0,
    kRequired = 1u << 0,    ///< a reference, or every entry of a list of references, must be set
    kPerLevel = 1u << 1,    ///< a list indexed by level number: at least kLevelCount entries
    kPerVehicle = 1u << 2,  ///< a list indexed by garage vehicle: at least kVehicleCount entries
};
inline constexpr std::size_t kLevelCount = 10;
inline constexpr std::size_t kVehicleCount = 4;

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

/// A plain struct with its own Fields(FieldVisitor&) (a binding, a waypoint), type-erased.
struct StructSlot {
    void* object;
    void (*fields)(void*, FieldVisitor&);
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
    /// A nested struct; by default its fields are visited as if they were the owner's.
    virtual void Visit(std::string_view, StructSlot v) { v.fields(v.object, *this); }
    /// A button's or slider's bound operation; by default only its operation name is visited.
    virtual void Visit(std::string_view name, OpBinding& b);
    /// Where a Ref field lives, seen before it is visited as a pointer; for finding the field
    /// a null Ref was read through.
    virtual void SeeRef(std::string_view /*name*/, const void* /*ref*/) {}

    /// Attributes (FieldAttr bits) of the field being visited; set by Field(v, n, x, attrs).
    unsigned attributes() const { return attrs_; }
    void SetAttributes(unsigned a) { attrs_ = a; }

  private:
    unsigned attrs_ = 0;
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
template <AssetKind K>
void Field(FieldVisitor& v, std::string_view n, Asset<K>& x) {
    v.Visit(n, K, x.name);
}
// A designer reference is a Ref, which reads null once its target is destroyed; a raw pointer
// field (to an object or a component) would dangle.
template <class T>
void Field(FieldVisitor& v, std::string_view n, T*& x) = delete;
// A Ref goes to the visitor as a pointer, through a temporary; it is written back only when
// the visitor changed it, so an expired Ref stays expired.
inline void Field(FieldVisitor& v, std::string_view n, Ref<GameObject>& x) {
    v.SeeRef(n, &x);
    GameObject* tmp = x.get();
    v.Visit(n, tmp);
    if (tmp != x.get()) x = tmp;
}
template <class T>
requires std::is_base_of_v<Component, T>
void Field(FieldVisitor& v, std::string_view n, Ref<T>& x) {
    v.SeeRef(n, &x);
    // The visitor writes a Component*; it is read back as the T subobject.
    Component* tmp = x.get();
    v.Visit(n, ComponentSlot{&tmp, &typeid(T), [](const Component* c) {
                                 return dynamic_cast<const T*>(c) != nullptr;
                             }});
    T* typed = tmp ? dynamic_cast<T*>(tmp) : nullptr;
    if (typed != x.get()) x = typed;
}
// A list of raw pointers is refused as they are.
template <class T>
requires(!std::is_pointer_v<T>) void Field(FieldVisitor& v, std::string_view n,
                                           std::vector<T>& list) {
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
template <class T>
requires(!std::is_base_of_v<Component, T>) && requires(T& t, FieldVisitor& fv) {
    t.Fields(fv);
}
void Field(FieldVisitor& v, std::string_view n, T& x) {
    v.Visit(n, StructSlot{&x, [](void* o, FieldVisitor& fv) { static_cast<T*>(o)->Fields(fv); }});
}
/// A field with validation attributes: Field(v, "Player", Player, kRequired).
template <class T>
void Field(FieldVisitor& v, std::string_view n, T& x, unsigned attrs) {
    v.SetAttributes(attrs);
    Field(v, n, x);
    v.SetAttributes(kNoAttr);
}

/// A member function of a component, type-erased for a delayed call and compared by identity.
struct MemberCall {
    const std::type_info* type = nullptr;  // the class it is a member of
    alignas(void*) unsigned char bytes[2 * sizeof(void*)] = {};
    void (*call)(Component&, const MemberCall&) = nullptr;

    template <class T, class R>
    static MemberCall Of(R (T::*m)()) {
        static_assert(sizeof(m) <= sizeof(bytes));
        MemberCall c;
        c.type = &typeid(T);
        std::memcpy(c.bytes, &m, sizeof(m));
        c.call = [](Component& target, const MemberCall& self) {
            R (T::*fn)();
            std::memcpy(&fn, self.bytes, sizeof(fn));
            (static_cast<T&>(target).*fn)();
        };
        return c;
    }
    bool operator==(const MemberCall& o) const {
        return type == o.type && std::memcmp(bytes, o.bytes, sizeof(bytes)) == 0;
    }
};

/// An operation's optional argument, as a button binding or a delayed call gives it.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;

/// An operation bound in scene data: a component, one of its operations, an optional argument.
/// A button holds one for its click, a slider one for its value change.
struct OpBinding {
    Ref<Component> target;  // reads null once the component is destroyed
    std::string op;
    OpArg arg;
    bool bound() const { return target && !op.empty(); }
    /// Calls the operation with `arg`; when `arg` is empty and the operation takes an
    /// argument, `value` is passed instead (a slider's new value). False, with a log line,
    /// when unbound, when its target has been destroyed (nothing is called) or when the
    /// operation does not fit. Defined in core/component.h.
    inline bool Call(const OpArg& value = {}) const;
};
inline void Field(FieldVisitor& v, std::string_view n, OpBinding& b) {
    v.Visit(n, b);
}
inline void FieldVisitor::Visit(std::string_view, OpBinding& b) {
    Field(*this, "op", b.op);
}

/// The named operations of a component: what buttons, sliders, animation events and
/// delayed calls may invoke.
class OperationTable {
  public:
    using Fn = std::function<void(const OpArg&)>;

    /// The component whose operations these are; member operations call into it. A table
    /// without one lists its operations, and a member operation called on it only logs.
    explicit OperationTable(Component* owner = nullptr) : owner_(owner) {}

    /// Adds an operation from a callable taking nothing, or one int, float, bool or string.
    template <class F>
    requires(!std::is_member_function_pointer_v<F>) void Add(std::string_view name, F f) {
        using A = typename ArgOf<decltype(&F::operator())>::type;
        if constexpr (std::is_void_v<A>) {
            Put(std::string(name), 0, [f = std::move(f)](const OpArg&) { f(); });
        } else {
            constexpr std::size_t kind = std::is_same_v<A, int>           ? 1
                                         : std::is_same_v<A, float>       ? 2
                                         : std::is_same_v<A, bool>        ? 3
                                         : std::is_same_v<A, std::string> ? 4
                                                                          : 99;
            static_assert(kind != 99, "operations take nothing, or an int, float, bool or string");
            Put(std::string(name), kind,
                [f = std::move(f)](const OpArg& a) { f(std::get<kind>(a)); });
        }
    }
    /// Adds a member function of the owner: t.Add("EngineStart", &Gamemanager::EngineStart).
    template <class T, class R, class... A>
    void Add(std::string_view name, R (T::*method)(A...)) {
        static_assert(sizeof...(A) <= 1, "operations take nothing, or one argument");
        T* self = Owner<T>(name);
        Add(name, [self, method, n = std::string(name)](A... a) {
            if (self)
                (self->*method)(std::move(a)...);
            else
                LogNoOwner(n);
        });
        if constexpr (sizeof...(A) == 0) Remember(name, MemberCall::Of(method));
    }

    Component* owner() const { return owner_; }
    /// nullptr when no operation has that name.
    const Fn* Find(std::string_view name) const;
    /// The argument kind an operation takes (monostate index 0 for none).
    std::size_t ArgKind(std::string_view name) const;
    const std::vector<std::string>& Names() const { return names_; }
    /// The name a member was added under; empty when it is no operation here.
    std::string_view NameOf(const MemberCall& m) const;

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
        MemberCall member{};  // which member it calls, when added as one without an argument
    };
    void Put(std::string name, std::size_t kind, Fn fn);
    void Remember(std::string_view name, const MemberCall& m);
    /// The owner as a T; nullptr (and a log line if there is an owner) when it is none.
    template <class T>
    T* Owner(std::string_view name) const {
        T* t = owner_ ? dynamic_cast<T*>(owner_) : nullptr;
        if (owner_ && !t) LogNotOwner(name, typeid(T));
        return t;
    }
    static void LogNoOwner(const std::string& name);
    void LogNotOwner(std::string_view name, const std::type_info& type) const;
    Component* owner_ = nullptr;
    std::vector<Op> ops_;
    std::vector<std::string> names_;
};

}  // namespace ds
