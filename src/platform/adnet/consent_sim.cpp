/*
 * Simulates the consent module from the settings in def_. Each request is traced at once and its
 * answer queued for def_.latency; PlatformEvents later delivers what is due, and Answer traces the
 * outcome before calling the caller back. Consent hands out whichever module the engine holds and
 * creates the simulation only if there is none.
 */
#include "core/engine.h"
#include "core/events.h"
#include "platform/adnet/queue.h"
#include "platform/adnet/sim.h"

namespace ds::adnet {

SimConsent::SimConsent(Engine& engine, ConsentDef def)
    : engine_(engine), def_(std::move(def)), queue_(std::make_unique<TimedQueue>()) {}

SimConsent::~SimConsent() = default;

namespace {
void Answer(EventStream& events, std::string_view step, const std::optional<FormError>& error,
            const ConsentCallback& done) {
    // The event goes out before the callback, so the trace shows the answer ahead of anything the
    // callback causes.
    if (error)
        events.Emit(EventType::Ad, "event", step, "error", error->message, "code", error->code);
    else
        events.Emit(EventType::Ad, "event", step);
    if (done) done(error);
}
}  // namespace

void SimConsent::Update(const ConsentRequestParameters& params, ConsentCallback done) {
    engine_.events().Emit(EventType::Ad, "call", "ConsentUpdate", "underAge",
                          params.TagForUnderAgeOfConsent);
    // Connectivity is read at the time of the call, not of the answer, and a network error takes
    // precedence over def_.updateError.
    std::optional<FormError> offline;
    if (!engine_.device().internetReachable) offline = FormError{2, "Network error."};
    queue_->After(engine_.time(), def_.latency, [this, offline, done = std::move(done)] {
        Answer(engine_.events(), "consent_updated", offline ? offline : def_.updateError, done);
    });
}

void SimConsent::LoadAndShowConsentFormIfRequired(ConsentCallback done) {
    engine_.events().Emit(EventType::Ad, "call", "LoadAndShowConsentFormIfRequired");
    // The form counts as shown only when it is required and no error is set. The completion below
    // is queued in either case.
    if (def_.formRequired && !def_.formError)
        engine_.events().Emit(EventType::Ad, "event", "consent_form_shown");
    queue_->After(engine_.time(), def_.latency, [this, done = std::move(done)] {
        Answer(engine_.events(), "consent_form_done", def_.formError, done);
    });
}

bool SimConsent::CanRequestAds() const {
    engine_.events().Emit(EventType::Ad, "call", "CanRequestAds", "result", def_.canRequestAds);
    return def_.canRequestAds;
}

void SimConsent::PlatformEvents() {
    queue_->Deliver(engine_.time());
}

SimConsent& SimConsentModule(Engine& e) {
    if (auto* s = e.GetSystem<SimConsent>()) return *s;
    return e.AddSystem<SimConsent>(e);
}

ConsentModule& Consent(Engine& e) {
    if (auto* c = e.GetSystem<ConsentModule>()) return *c;
    return SimConsentModule(e);
}

}  // namespace ds::adnet
