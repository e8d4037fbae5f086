// Text from data files and from the player reaches the terminal only through here.
#pragma once

#include <string>
#include <string_view>

namespace ds::app {

/// `s` with control characters shown as '?' and cut after `max` bytes with "...", so a name
/// or message from data can never move the cursor, clear the screen or flood the terminal.
inline std::string ForTerminal(std::string_view s, std::size_t max = 200) {
    std::string out;
    out.reserve(s.size() < max ? s.size() : max + 3);
    for (std::size_t i = 0; i < s.size() && i < max; ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        out += ch < 0x20 || ch == 0x7f ? '?' : s[i];
    }
    if (s.size() > max) out += "...";
    return out;
}

}  // namespace ds::app
