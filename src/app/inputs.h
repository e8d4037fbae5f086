// The files a user names for `run` and `play` (a script, scenes of one's own), read whole with
// a size cap and checked before anything runs. Whatever a path turns out to be (a folder, a
// device, a file of /proc, a pipe), the answer is its text or a reason fit for a message:
// never an exception, never a read without end.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/script.h"

namespace ds::app {

/// The most a script may hold: hours of recorded play fit in a few MiB.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

/// A file's whole text, or why it has none ("it is a folder", "it is larger than 16 MiB",
/// "Input/output error").
struct InputText {
    std::optional<std::string> text;
    std::string why;
};

/// Reads `path` ("-": standard input) whole. More than `cap` bytes is refused (a regular file
/// by its size, before a byte is read); with `regularOnly`, so is anything but a regular file.
InputText ReadInputFile(const std::string& path, std::size_t cap, bool regularOnly);

/// `--script` (or the `option` that named the file): the parsed script, or the lines to print
/// (then nothing runs, exit status 2).
std::variant<Script, std::vector<std::string>> ReadScriptFile(const std::string& path,
                                                              std::string_view option = "--script");

/// `run --scene` and `play --scene`: each file must be a regular file of at most 64 MiB (it is read
/// again when its scene loads), name a scene of the build list in `contentDir` and be sound. Sound
/// ones go to `replacements`; the lines to print are returned (any line: nothing runs, exit status
/// 2).
std::vector<std::string> CheckSceneFiles(
    const std::vector<std::string>& files, const std::filesystem::path& contentDir,
    std::map<std::string, std::filesystem::path>& replacements);

}  // namespace ds::app
