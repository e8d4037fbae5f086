/*
 * Reports the game's requests to the phone on the event stream, if one is attached, and hands a
 * URL to the opener only once its scheme and characters pass the check.
 */
#include "core/device.h"

#include <cctype>

#include "core/events.h"
#include "core/log.h"

namespace ds {

void Device::Vibrate() {
    ++vibrations_;
    if (events_) events_->Emit(EventType::Vibrate);
}

bool Device::IsSafeWebUrl(std::string_view url) {
    auto starts = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        // Only the URL's side is lowercased, so p must be given in lower case.
        for (std::size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    std::size_t schemeLen = starts("https://") ? 8 : starts("http://") ? 7 : 0;
    if (schemeLen == 0 || url.size() == schemeLen) return false;
    for (char ch : url) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be refused below.
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool Device::OpenURL(std::string_view url) {
    if (!IsSafeWebUrl(url)) {
        Log::Warn("refused to open a URL that is not a plain http or https address");
        return false;
    }
    if (events_) events_->Emit(EventType::Url, "url", url);
    // With no opener set, the event is still emitted and the result is true.
    if (urlOpener) urlOpener(std::string(url));
    return true;
}

void Device::Quit() {
    quitRequested_ = true;
    if (events_) events_->Emit(EventType::Quit);
}

}  // namespace ds
