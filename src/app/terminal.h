// Text from data files and from the player reaches the terminal only through here.
#pragma once

#include <string>
#include <string_view>

#include "core/log.h"

namespace ds::app {

/// `s` with control characters (C0, DEL, C1, broken UTF-8) escaped and cut after `max` bytes
/// with a marker, so a name or message from data can never move the cursor, clear the screen
/// or flood the terminal.
inline std::string ForTerminal(std::string_view s, std::size_t max = 200) {
    return Printable(s, max);
}

}  // namespace ds::app
