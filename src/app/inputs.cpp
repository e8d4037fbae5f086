#include "app/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/game.h"
#include "scene/loader.h"
#include "scene/scene_data.h"
#include "scene/validate.h"

namespace ds::app {

namespace {

std::string TooLarge(std::size_t cap) {
    return fmt::format("it is larger than {} MiB", cap >> 20);
}

// Closes what it opened, never standard input.
struct Fd {
    int fd = -1;
    bool owned = false;
    ~Fd() {
        if (owned && fd >= 0) ::close(fd);
    }
};

// The name a parsed scene file gives itself, or "".
std::string NameIn(const nlohmann::json& doc) {
    auto it = doc.is_object() ? doc.find("scene") : doc.end();
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

InputText ReadInputFile(const std::string& path, std::size_t cap, bool regularOnly) {
    auto fail = [](std::string why) { return InputText{std::nullopt, std::move(why)}; };
    Fd in;
    if (path == "-") {
        in.fd = STDIN_FILENO;
    } else {
        // Not blocking when only a regular file will do: a pipe would wait for a writer.
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
        in.owned = true;
        if (in.fd < 0) return fail(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (regularOnly && !S_ISREG(st.st_mode)) return fail("it is not a regular file");
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > cap)
        return fail(TooLarge(cap));
    std::string text;
    if (S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
    // Up to one byte past the cap, which tells a file of exactly `cap` bytes from a longer one;
    // a regular file's size can lie (files of /proc say 0), so it is read to its end all the same.
    std::array<char, 1 << 16> buf;
    for (;;) {
        const std::size_t want = std::min(buf.size(), cap + 1 - text.size());
        const ssize_t n = ::read(in.fd, buf.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        text.append(buf.data(), static_cast<std::size_t>(n));
        if (text.size() > cap) return fail(TooLarge(cap));
    }
    return {std::move(text), {}};
}

std::variant<Script, std::vector<std::string>> ReadScriptFile(const std::string& path,
                                                              std::string_view option) {
    InputText in = ReadInputFile(path, kMaxScriptBytes, false);
    if (!in.text)
        return std::vector<std::string>{
            fmt::format("{}: cannot read {}: {}", option, path, in.why)};
    return ParseScript(*in.text, path == "-" ? "<stdin>" : path);
}

std::vector<std::string> CheckSceneFiles(
    const std::vector<std::string>& files, const std::filesystem::path& contentDir,
    std::map<std::string, std::filesystem::path>& replacements) {
    ComponentRegistry registry;
    RegisterAllComponents(registry);
    std::string names;
    std::vector<std::string> known;
    for (const auto& entry : ReadBuildList(contentDir / "scenes")) {
        known.push_back(entry.name);
        names += (names.empty() ? "" : ", ") + entry.name;
    }
    for (const std::string& f : files) {
        InputText in = ReadInputFile(f, kMaxSceneBytes, true);
        if (!in.text) return {fmt::format("--scene: {} cannot be read: {}", f, in.why)};
        auto scene = ParseScene(*in.text, f, PrefabDirectory(contentDir / "prefabs"));
        // Text that is not JSON names nothing: its fault says more than a missing name would.
        if (!scene->docs.empty()) {
            const std::string name = NameIn(*scene->docs.front());
            if (name.empty())
                return {fmt::format("--scene: {} does not name its scene (\"scene\": \"...\")", f)};
            if (std::find(known.begin(), known.end(), name) == known.end())
                return {fmt::format("--scene: {} is scene '{}', which the game does not have ({})",
                                    f, name, names)};
            replacements[name] = f;
        }
        ValidateScene(*scene, registry);
        if (!scene->faults.empty()) {
            std::vector<std::string> lines;
            for (const Fault& x : scene->faults) lines.push_back("--scene: " + FormatFault(x));
            return lines;
        }
    }
    return {};
}

}  // namespace ds::app
