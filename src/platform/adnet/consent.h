// The ad SDK's user-consent module: refresh the consent information, show the consent form
// when the user still has to answer, and say whether ads may be requested. Simulated in sim.h.
// Completions run on the main thread in a later frame's platform phase.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ds::adnet {

struct FormError {
    int code = 0;
    std::string message;
    std::string ToString() const;
};

struct ConsentRequestParameters {
    /// Tag the request for users under the age of consent.
    bool TagForUnderAgeOfConsent = false;
};

using ConsentCallback = std::function<void(std::optional<FormError>)>;

class ConsentModule {
  public:
    virtual ~ConsentModule() = default;
    virtual void Update(const ConsentRequestParameters& params, ConsentCallback done) = 0;
    virtual void LoadAndShowConsentFormIfRequired(ConsentCallback done) = 0;
    virtual bool CanRequestAds() const = 0;
};

}  // namespace ds::adnet
