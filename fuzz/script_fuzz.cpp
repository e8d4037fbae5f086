// The runner's script parser on arbitrary bytes. Beyond not crashing: a parsed script is in
// time order, every command sits on a line of the input, every fault names the file and a
// line, and each command written back as "at <time> <command>" parses to the same command.
//
//   fuzz/script_fuzz -max_total_time=60 corpus/ fuzz/seeds/script
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/script.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

bool Same(const ds::app::ScriptCommand& a, const ds::app::ScriptCommand& b) {
    return a.kind == b.kind && a.at == b.at && a.text == b.text && a.target == b.target &&
           a.op == b.op && a.arg == b.arg && a.value == b.value && a.position.x == b.position.x &&
           a.position.y == b.position.y && a.position.z == b.position.z && a.yaw == b.yaw &&
           a.index == b.index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ds::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    auto parsed = ParseScript(text, "f.txt");
    if (auto* faults = std::get_if<std::vector<std::string>>(&parsed)) {
        Require(!faults->empty());
        for (const std::string& f : *faults) {
            Require(f.rfind("f.txt:", 0) == 0);
            const int line = std::atoi(f.c_str() + 6);
            Require(line >= 1 && static_cast<std::size_t>(line) <= lines);
        }
        return 0;
    }
    const Script& s = std::get<Script>(parsed);
    for (std::size_t i = 0; i < s.commands.size(); ++i) {
        const ScriptCommand& c = s.commands[i];
        Require(c.line >= 1 && static_cast<std::size_t>(c.line) <= lines);
        Require(i == 0 || s.commands[i - 1].at <= c.at);
        Require(i == 0 || s.commands[i - 1].at < c.at || s.commands[i - 1].line < c.line);
        auto again = ParseScript(fmt::format("at {} {}", c.at, c.text), "again.txt");
        Require(std::holds_alternative<Script>(again));
        const Script& one = std::get<Script>(again);
        Require(one.commands.size() == 1 && Same(one.commands[0], c));
    }
    return 0;
}
