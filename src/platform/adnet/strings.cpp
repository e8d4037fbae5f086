/*
 * Turns the ad, consent and crash value types into short text. The enum overloads return views of
 * string literals, which stay valid for the whole run, so callers may keep them without copying.
 * The struct members format a new string on each call.
 */
#include <fmt/format.h>

#include "platform/adnet/consent.h"
#include "platform/adnet/crash.h"
#include "platform/adnet/mobileads.h"

namespace ds::adnet {

// The switch has no default, so compilers that check enum switches can point out an enumerator
// added later without a name here.
std::string_view ToString(AdKind k) {
    switch (k) {
        case AdKind::Banner:
            return "banner";
        case AdKind::Interstitial:
            return "interstitial";
        case AdKind::Rewarded:
            return "rewarded";
        case AdKind::RewardedInterstitial:
            return "rewarded_interstitial";
        case AdKind::AppOpen:
            return "app_open";
    }
    // Reached when the value matches no case, for instance one cast from an integer.
    return "?";
}

std::string_view ToString(AdPosition p) {
    switch (p) {
        case AdPosition::Top:
            return "top";
        case AdPosition::Bottom:
            return "bottom";
        case AdPosition::TopLeft:
            return "top_left";
        case AdPosition::TopRight:
            return "top_right";
        case AdPosition::BottomLeft:
            return "bottom_left";
        case AdPosition::BottomRight:
            return "bottom_right";
        case AdPosition::Center:
            return "center";
    }
    return "?";
}

std::string_view ToString(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    return "?";
}

std::string AdSize::ToString() const {
    // A type other than the two tested reads as "standard", so a fixed 320 by 50 size gives
    // "standard 320x50".
    const char* t = type == Type::AnchoredAdaptive ? "adaptive"
                    : type == Type::SmartBanner    ? "smart"
                                                   : "standard";
    return fmt::format("{} {}x{}", t, width, height);
}

std::string AdError::ToString() const {
    // The message is an argument, not part of the format string, so braces inside it are printed
    // as they are.
    return fmt::format("Code: {}, Message: {}", code, message);
}

std::string FormError::ToString() const {
    return fmt::format("Code: {}, Message: {}", code, message);
}

}  // namespace ds::adnet
