#include "core/component.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/engine.h"
#include "core/log.h"

namespace ds {

namespace {
// Operation tables are built on first use (buttons, delayed calls) and kept out of the
// component itself, which stays small for the update loop: in its engine, or, for a
// prototype on no object (the scene loader's), here.
using OpTableMap = std::unordered_map<const Component*, std::unique_ptr<OperationTable>>;
OpTableMap& DetachedOpTables() {
    static OpTableMap tables;
    return tables;
}
}  // namespace

OpTableMap& Engine::OpTablesOf(const Component& c) {
    return c.object_ ? c.object_->engine().opTables_ : DetachedOpTables();
}

Component::Component() : ref_(detail::RefTable::Acquire()) {}

Component::~Component() {
    if (hasOps_) Engine::OpTablesOf(*this).erase(this);
    detail::RetireRef(*this);
}

void ComponentDeleter::operator()(Component* c) const noexcept {
    if (!c) return;
    if (c->release_)
        c->release_(c);
    else
        delete c;
}

Transform& Component::transform() const {
    return object_->transform();
}
Engine& Component::engine() const {
    return object_->engine();
}

void Component::SetEnabled(bool e) {
    if (enabled_ == e || destroyed_) return;
    enabled_ = e;
    if (!object_ || !object_->activeInHierarchy()) return;
    if (e)
        engine().GoLive(*this);
    else
        engine().LeaveLive(*this);
}

RoutineHandle Component::StartRoutine(std::string_view name, Routine r) {
    if (destroyed_ || !object_ || !object_->activeInHierarchy()) {
        // Mirrors the engine this game was designed on: an inactive object runs no routines.
        Log::Warn("routine '{}' not started: '{}' is inactive", name,
                  object_ ? object_->Path() : std::string("?"));
        return {};
    }
    if (!r.Owner() || r.Owner() != this) {
        // Anything else reads memory that is not this component's once it resumes.
        const Component* other = r.Owner();
        if (other)
            Log::Error("routine '{}' refused on {} '{}': it is a coroutine of {} '{}'", name,
                       TypeName(), object_->Path(), other->TypeName(),
                       other->object_ ? other->object_->Path() : std::string("?"));
        else
            Log::Error(
                "routine '{}' refused on {} '{}': not a member coroutine of a component (a lambda "
                "or free function coroutine)",
                name, TypeName(), object_->Path());
        return {};  // r is destroyed unrun
    }
    Scheduler& s = engine().scheduler();
    // Record the handle before the first step runs, so that step can stop itself by name.
    RoutineHandle h = s.Create(this, std::string(name), std::move(r));
    // The first step is a callback even when no frame runs (start-up, a tool): a LoadSceneNow
    // in it must defer, or the switch frees this component under its own routine.
    Engine::CallbackScope scope(engine());
    s.FirstStep(h);
    return h;
}

void Component::StopRoutine(std::string_view name) {
    engine().scheduler().StopNamed(*this, name);
}

void Component::StopRoutine(RoutineHandle h) {
    if (const RoutineState* st = engine().scheduler().Get(h); st && st->owner == this)
        engine().scheduler().Stop(h);
}

void Component::StopAllRoutines() {
    if (object_) engine().scheduler().StopAllOf(*this);
}

void Component::StopAllRoutinesExcept(std::initializer_list<std::string_view> keep,
                                      RoutineHandle alsoKeep) {
    engine().scheduler().StopAllExcept(*this, keep, alsoKeep);
}

RoutineHandle Component::CurrentRoutine() const {
    return object_ ? engine().scheduler().Running(*this) : RoutineHandle{};
}

bool Component::IsA(const std::type_info& type, bool isT, std::string_view what,
                    std::string_view name) const {
    if (isT) return true;
    const std::string cls = ClassName(type);
    // A member delayed call has a name only when the member is also an operation.
    const std::string named =
        name.empty() ? fmt::format("of a {} member", cls) : fmt::format("'{}'", name);
    Log::Error("{} {} refused on {} '{}': the member given is of {}, which this is not", what,
               named, TypeName(), object_ ? object_->Path() : std::string("?"), cls);
    return false;
}

bool Component::IsRoutineRunning(std::string_view name) const {
    return engine().scheduler().IsRunning(*this, name);
}

void Component::Invoke(std::string_view op, double delay) {
    engine().Invoke(*this, op, delay);
}
void Component::CancelInvoke(std::string_view op) {
    engine().CancelInvoke(*this, op);
}
void Component::CancelInvoke() {
    engine().CancelInvoke(*this, {});
}
bool Component::IsInvoking(std::string_view op) const {
    return engine().IsInvoking(*this, op);
}
void Component::InvokeMember(const MemberCall& m, double delay) {
    engine().InvokeMember(*this, m, delay);
}
void Component::CancelInvokeMember(const MemberCall& m) {
    engine().CancelInvokeMember(*this, m);
}
bool Component::IsInvokingMember(const MemberCall& m) const {
    return engine().IsInvokingMember(*this, m);
}

const OperationTable& Component::operations() {
    auto& slot = Engine::OpTablesOf(*this)[this];
    if (!slot) {
        slot = std::make_unique<OperationTable>(this);
        hasOps_ = true;
        Operations(*slot);
    }
    return *slot;
}

bool Component::CallOperation(std::string_view op, const OpArg& arg) {
    const OperationTable& t = operations();
    const OperationTable::Fn* fn = t.Find(op);
    if (!fn) {
        Log::Error("{} on '{}' has no operation '{}'", TypeName(),
                   object_ ? object_->Path() : std::string("?"), op);
        return false;
    }
    std::size_t want = t.ArgKind(op);
    if (want != arg.index() && !(want == 2 && arg.index() == 1)) {
        Log::Error("{}.{} called with an argument of the wrong kind", TypeName(), op);
        return false;
    }
    // A callback of this component, also when called from outside a frame: see StartRoutine.
    std::optional<Engine::CallbackScope> scope;
    if (object_) scope.emplace(engine());
    if (want == 2 && arg.index() == 1)
        (*fn)(OpArg(static_cast<float>(std::get<int>(arg))));
    else
        (*fn)(arg);
    return true;
}

// ---- OperationTable -------------------------------------------------------------------------

void OperationTable::LogNoOwner(const std::string& name) {
    Log::Error("operation '{}' called on a table of no component", name);
}

void OperationTable::LogNotOwner(std::string_view name, const std::type_info& type) const {
    Log::Error("operation '{}' of {} '{}' not bound: its member is of {}, which this is not", name,
               owner_->TypeName(), owner_->object_ ? owner_->object_->Path() : std::string("?"),
               ClassName(type));
}

void OperationTable::Put(std::string name, std::size_t kind, Fn fn) {
    for (auto& op : ops_)
        if (op.name == name) {
            op = {std::move(name), kind, std::move(fn)};
            return;
        }
    names_.push_back(name);
    ops_.push_back({std::move(name), kind, std::move(fn)});
}

void OperationTable::Remember(std::string_view name, const MemberCall& m) {
    for (auto& op : ops_)
        if (op.name == name) op.member = m;
}

std::string_view OperationTable::NameOf(const MemberCall& m) const {
    for (const auto& op : ops_)
        if (op.member.call && op.member == m) return op.name;
    return {};
}

const OperationTable::Fn* OperationTable::Find(std::string_view name) const {
    for (const auto& op : ops_)
        if (op.name == name) return &op.fn;
    return nullptr;
}

std::size_t OperationTable::ArgKind(std::string_view name) const {
    for (const auto& op : ops_)
        if (op.name == name) return op.argKind;
    return 0;
}

}  // namespace ds
