/*
 * Turns script text into a time-sorted list of commands and plays them against a running engine.
 * ParseScript cuts the text into lines, and ParseCommand fills one ScriptCommand from each or says
 * why it can't; one bad line is enough to give up the whole script. ScriptPlayer keeps a cursor
 * into the list and hands the commands that are due to Execute, which also takes commands built in
 * code. The shape of a command is checked while parsing. Whether its object, component or
 * operation exists is only found out when it runs, and a miss is then logged.
 */
#include "app/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/events.h"
#include "core/log.h"
#include "core/object.h"
#include "platform/adnet/sim.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"

namespace ds::app {
namespace {

// Splits at runs of whitespace, so the original spacing is lost. Where a name or text may hold
// spaces, the parser goes back to the written line through Rest.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Takes the string only if all of it is one finite number: "1.5x" fails because parsing ends
// before the x, and "inf" or "nan" parse but are turned away by isfinite. from_chars also refuses
// leading blanks and a leading '+', and ignores the locale.
std::optional<double> Number(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Where a comment starts: the first '#' outside a quoted text (a typed text may hold one).
std::size_t CommentStart(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Inside quotes a backslash takes the next character with it, so an escaped quote doesn't
        // end the text. In `type Name "a\"#b" # note` only the second '#' starts a comment.
        if (quoted && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == '#' && !quoted) {
            return i;
        }
    }
    // Also reached with a quote left open: everything after it then belongs to the command, '#'
    // included.
    return line.size();
}

// The text after the first `n` words, as written (object names may hold spaces).
std::string Rest(std::string_view line, int n) {
    // Steps over n words with the blanks before them, then trims both ends and leaves inner spaces
    // alone: "press  Engine Btn " with n = 1 gives "Engine Btn". With n = 0 it is a plain trim,
    // and with too few words the result is empty.
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t e = line.size();
    while (e > i && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
    return std::string(line.substr(i, e - i));
}

// Parses one command (the words after "at <t>"); "" when it is good, else why not.
std::string ParseCommand(const std::vector<std::string>& w, std::string_view text,
                         ScriptCommand& c) {
    // Needs at least one word in w; ParseScript sees to that by asking for three on the line. c is
    // filled in along the way, so after an error it is half set and must be dropped.
    const std::string& verb = w[0];
    const std::size_t args = w.size() - 1;
    auto noArgs = [&](ScriptCommand::Kind k) -> std::string {
        c.kind = k;
        return args == 0 ? "" : fmt::format("'{}' takes no arguments", verb);
    };
    if (verb == "press" || verb == "release" || verb == "teleport-to") {
        c.kind = verb == "press"     ? ScriptCommand::Press
                 : verb == "release" ? ScriptCommand::Release
                                     : ScriptCommand::TeleportTo;
        // Taken from the text and not from w[1], so that a name of several words stays whole.
        c.target = Rest(text, 1);
        return c.target.empty() ? fmt::format("'{}' needs an object name", verb) : "";
    }
    if (verb == "slider") {
        c.kind = ScriptCommand::Slider;
        const std::string rest = Rest(text, 1);
        // The last blank divides name from value: "slider Volume Bar 0.5" gives "Volume Bar" and
        // 0.5. Rest has trimmed the end already, so that blank always has a word after it. A
        // single word has no blank and ends in the same message as a bad number.
        const auto space = rest.find_last_of(" \t");
        auto v = space == std::string::npos ? std::nullopt : Number(rest.substr(space + 1));
        if (!v) return "'slider' takes <object-name> <value>";
        // Rest with 0 trims the name, for the case of several blanks before the value.
        c.target = Rest(rest.substr(0, space), 0);
        c.value = static_cast<float>(*v);
        return "";
    }
    if (verb == "type") {
        c.kind = ScriptCommand::Type;
        const std::string rest = Rest(text, 1);
        // The first quote ends the name, so an object whose name holds a quote can't be reached by
        // this command. A quote at 0 means there is no name.
        const auto quote = rest.find('"');
        if (quote == std::string::npos || quote == 0)
            return "'type' takes <object-name> \"<text>\" (the text as a JSON string)";
        // Exceptions are off, so bad JSON comes back as a discarded value, which is_string refuses
        // as well. Text after the closing quote also makes the parse fail. JSON escapes are the
        // way to type control characters, which ParseScript refuses in raw form.
        auto j = nlohmann::json::parse(rest.substr(quote), nullptr, false);
        if (!j.is_string()) return "'type' needs its text as one JSON string: \"...\"";
        c.target = Rest(rest.substr(0, quote), 0);
        c.arg = j.get<std::string>();
        return "";
    }
    if (verb == "call") {
        c.kind = ScriptCommand::Call;
        if (args < 1) return "'call' takes <Component>.<operation> [argument]";
        // Split at the first dot, with neither side empty: "A.b.c" means operation "b.c" on A.
        // Whether the operation takes an argument can't be known before the component is found, so
        // c.arg just stays unset without one and CallOperation decides.
        const auto dot = w[1].find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == w[1].size())
            return fmt::format("'call' needs <Component>.<operation>, not '{}'", w[1]);
        c.target = w[1].substr(0, dot);
        c.op = w[1].substr(dot + 1);
        // The rest of the line, as written: a text argument may hold spaces.
        if (args >= 2) c.arg = Rest(text, 2);
        return "";
    }
    if (verb == "input") {
        c.kind = ScriptCommand::Input;
        if (args != 2) return "'input' takes throttle|brake|steer|handbrake <value>";
        c.target = w[1];
        auto v = Number(w[2]);
        // Steering runs from -1 to 1 and the other axes from 0 to 1: "input steer -0.5" is good,
        // "input brake -0.5" is not.
        const bool steer = c.target == "steer";
        if (c.target != "throttle" && c.target != "brake" && !steer && c.target != "handbrake")
            return fmt::format("'input' drives throttle, brake, steer or handbrake, not '{}'",
                               w[1]);
        if (!v || *v < (steer ? -1 : 0) || *v > 1)
            return fmt::format("'input {}' takes a number from {} to 1, not '{}'", w[1],
                               steer ? -1 : 0, w[2]);
        c.value = static_cast<float>(*v);
        return "";
    }
    if (verb == "teleport") {
        c.kind = ScriptCommand::Teleport;
        if (args != 3 && args != 4) return "'teleport' takes <x> <y> <z> [yaw]";
        // The fourth slot is for the yaw. The count check above keeps i - 1 within 0 to 3.
        float xyz[4] = {};
        for (std::size_t i = 1; i <= args; ++i) {
            auto v = Number(w[i]);
            if (!v || std::abs(*v) > 1e6)
                return fmt::format("'teleport' takes numbers (metres, yaw in degrees), not '{}'",
                                   w[i]);
            xyz[i - 1] = static_cast<float>(*v);
        }
        c.position = {xyz[0], xyz[1], xyz[2]};
        // Without a fourth number yaw stays unset, which is not the same as 0: PlaceVehicle then
        // leaves the car's rotation as it is.
        if (args == 4) c.yaw = xyz[3];
        return "";
    }
    if (verb == "teleport-to-tag") {
        c.kind = ScriptCommand::TeleportToTag;
        if (args != 1 && args != 2) return "'teleport-to-tag' takes <tag> [k]";
        c.target = w[1];
        if (args == 2) {
            // The whole word must be an integer from 0 up: "2.5" leaves ".5" unread, and a number
            // too large for int sets ec. Without this word the index keeps its default of 0, the
            // first zone.
            int k = -1;
            auto [end, ec] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), k);
            if (ec != std::errc{} || end != w[2].data() + w[2].size() || k < 0)
                return fmt::format("'teleport-to-tag' counts zones from 0, not '{}'", w[2]);
            c.index = k;
        }
        return "";
    }
    if (verb == "background") return noArgs(ScriptCommand::Background);
    if (verb == "return") return noArgs(ScriptCommand::Return);
    if (verb == "close-ad") return noArgs(ScriptCommand::CloseAd);
    if (verb == "watch-ad") return noArgs(ScriptCommand::WatchAd);
    if (verb == "quit") return noArgs(ScriptCommand::Quit);
    return fmt::format(
        "unknown command '{}' (press, slider, type, call, input, teleport, teleport-to, "
        "teleport-to-tag, background, return, close-ad, watch-ad, quit)",
        verb);
}

// Puts the player's vehicle at `pos` facing `yawDeg`, at rest.
bool PlaceVehicle(Engine& e, const Vec3& pos, std::optional<float> yawDeg) {
    // Moves the transform and then stops the body. A failure is logged here, so the callers in
    // Execute ignore the result.
    VehicleController* v = VehicleController::player(e);
    if (!v) {
        Log::Error("script: there is no player vehicle to teleport");
        return false;
    }
    Transform& t = v->transform();
    // On the ground below the target, as high above it as the car now rides.
    Vec3 at = pos;
    if (PhysicsWorld* world = PhysicsWorld::Of(v->engine())) {
        // The ride height has to be measured before the car is moved. With the car at y 1.5 over
        // ground at 1.0 it is 0.5, so a target over ground at 10 puts the car at 10.5. If no
        // ground is found under the car, 0.6 stands in.
        const Vec3 now = t.position();
        auto under = world->Raycast(now, -Vec3::Up(), 50);
        const float ride = under ? now.y - under->point.y : 0.6f;
        // The ray starts 2 above the target, so a target lying on the ground or slightly below it
        // still finds the surface. When the ray hits nothing, the height asked for is used as
        // given.
        if (auto ground = world->Raycast(pos + Vec3{0, 2, 0}, -Vec3::Up(), 50))
            at.y = ground->point.y + ride;
    }
    t.SetPosition(at);
    // Sets pitch and roll to 0 along with the new yaw, so a tilted car comes out level.
    if (yawDeg) t.SetRotation(Quat::Euler({0, *yawDeg, 0}));
    if (auto* rb = v->gameObject().GetComponent<Rigidbody>()) {
        // Without this the car would leave its new place with the speed and spin it had before.
        rb->SetVelocity({});
        rb->SetAngularVelocity({});
    }
    return true;
}

// Tree order, active objects only.
template <class F>
void ForEachActive(GameObject& o, F& f) {
    // Leaves out the whole subtree. The visitor is passed by reference, so what it has counted
    // carries over from one root to the next.
    if (!o.activeInHierarchy()) return;
    f(o);
    for (GameObject* c : o.children()) ForEachActive(*c, f);
}

GameObject* ActiveTriggerWithTag(Engine& e, std::string_view tag, int k) {
    GameObject* found = nullptr;
    int seen = 0;
    auto visit = [&](GameObject& o) {
        if (found || !o.CompareTag(tag)) return;
        auto* col = o.GetComponent<BoxCollider>();
        // seen++ stands last in the chain, so only objects that pass the other tests are counted.
        // For k = 1 the first match compares 0 and raises seen to 1, and the second is the one
        // found. An object counts once here, however many colliders it has.
        if (col && col->isTrigger() && col->isActiveAndEnabled() && seen++ == k) found = &o;
    };
    for (GameObject* r : e.roots()) ForEachActive(*r, visit);
    return found;
}

// Turns the written argument into the type that ArgKind asks for: 1 int, 2 float, 3 bool, 4
// string. Text that doesn't fit gives nullopt. The numbers must stay in step with kKinds in
// CallOperation.
std::optional<OpArg> ConvertArg(std::size_t kind, const std::string& s) {
    switch (kind) {
        case 1: {
            int v = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
            return OpArg{v};
        }
        case 2: {
            auto v = Number(s);
            if (!v) return std::nullopt;
            return OpArg{static_cast<float>(*v)};
        }
        case 3:
            if (s == "true" || s == "1") return OpArg{true};
            if (s == "false" || s == "0") return OpArg{false};
            return std::nullopt;
        case 4:
            return OpArg{s};
        default:
            return std::nullopt;
    }
}

void CallOperation(Engine& e, const ScriptCommand& c) {
    Component* target = nullptr;
    e.ForEachLiveComponent([&](Component& comp) {
        // The first live component of the type gets the call; others of the same type are left
        // alone.
        if (!target && comp.TypeName() == c.target) target = &comp;
    });
    if (!target) {
        Log::Error("script line {}: no live {} component", c.line, c.target);
        return;
    }
    const std::size_t kind = target->operations().ArgKind(c.op);
    // kind counts for something only once this check has shown that the operation exists.
    if (!target->operations().Find(c.op)) {
        Log::Error("script line {}: {} has no operation '{}'", c.line, c.target, c.op);
        return;
    }
    if (kind == 0) {
        if (c.arg)
            Log::Error("script line {}: {}.{} takes no argument", c.line, c.target, c.op);
        else
            target->CallOperation(c.op);
        return;
    }
    // A missing argument and one that doesn't convert both end as nullopt, and so in the same
    // message about what the operation takes.
    auto arg = c.arg ? ConvertArg(kind, *c.arg) : std::nullopt;
    if (!arg) {
        static constexpr const char* kKinds[] = {"", "an int", "a float", "true or false",
                                                 "a string"};
        Log::Error("script line {}: {}.{} takes {}", c.line, c.target, c.op,
                   kKinds[kind < 5 ? kind : 0]);
        return;
    }
    target->CallOperation(c.op, *arg);
}

}  // namespace

std::variant<Script, std::vector<std::string>> ParseScript(std::string_view text,
                                                           std::string_view file) {
    Script script;
    std::vector<std::string> faults;
    int lineNo = 0;
    std::size_t pos = 0;
    // The <= lets the loop see a last line without a newline; for that one, pos ends up one past
    // the size and the loop stops. Text that does end in a newline yields one more, empty line,
    // which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Cut before the check for control characters, so a comment may hold any bytes.
        line = line.substr(0, CommentStart(line));
        auto fail = [&](const std::string& why) {
            faults.push_back(fmt::format("{}:{}: {}", file, lineNo, why));
        };
        // '\r' passes so that files with CRLF line ends work: Words and Rest treat it as a blank.
        // The cast to unsigned keeps UTF-8 bytes from 0x80 up from counting as negative and so as
        // control characters.
        if (std::any_of(line.begin(), line.end(), [](char ch) {
                const auto u = static_cast<unsigned char>(ch);
                return (u < 0x20 && u != '\t' && u != '\r') || u == 0x7f;
            })) {
            fail("control characters are not allowed in a script");
            continue;
        }
        const auto w = Words(line);
        if (w.empty()) continue;
        if (w[0] != "at" || w.size() < 3) {
            fail("a command line reads: at <seconds> <command>");
            continue;
        }
        auto at = Number(w[1]);
        if (!at || *at < 0 || *at > 1e7) {
            fail(fmt::format("'{}' is not a time in seconds from 0", w[1]));
            continue;
        }
        ScriptCommand c;
        c.at = *at;
        c.line = lineNo;
        c.text = Rest(line, 2);
        // Three words are certain by now, so cmd has at least the verb that ParseCommand reads.
        const std::vector<std::string> cmd(w.begin() + 2, w.end());
        if (auto why = ParseCommand(cmd, c.text, c); !why.empty()) {
            fail(why);
            continue;
        }
        script.commands.push_back(std::move(c));
    }
    if (!faults.empty()) return faults;
    // PlatformEvents depends on this order: it stops at the first command that isn't due yet and
    // looks no further.
    std::stable_sort(script.commands.begin(), script.commands.end(),
                     [](const ScriptCommand& a, const ScriptCommand& b) { return a.at < b.at; });
    return script;
}

ScriptPlayer::ScriptPlayer(Engine& engine, Script script)
    : engine_(engine), script_(std::move(script)) {}

void ScriptPlayer::PlatformEvents() {
    // Game time as of this frame's start: a command at t runs in the first frame at or past t.
    const double now = engine_.time();
    // The small margin absorbs rounding in the clock, so a time a hair under 0.5 still starts a
    // command set for 0.5.
    while (next_ < script_.commands.size() && script_.commands[next_].at <= now + 1e-9) {
        // The cursor moves on before the command runs, so finished() is already true while the
        // last one is being carried out.
        const ScriptCommand& c = script_.commands[next_++];
        // Emitted ahead of Execute, so in the event stream a command stands before the events it
        // causes.
        engine_.events().Emit(EventType::Script, "line", static_cast<std::int64_t>(c.line),
                              "command", c.text);
        Execute(engine_, c);
    }
}

void ScriptPlayer::Execute(Engine& e, const ScriptCommand& c) {
    switch (c.kind) {
        case ScriptCommand::Press:
            PressButton(e, c.target);
            break;
        case ScriptCommand::Release:
            ReleaseButton(e, c.target);
            break;
        case ScriptCommand::Call:
            CallOperation(e, c);
            break;
        case ScriptCommand::Slider:
            SetSlider(e, c.target, c.value);
            break;
        case ScriptCommand::Type:
            TypeInto(e, c.target, c.arg.value_or(""));
            break;
        case ScriptCommand::Input: {
            // Each command sets one axis and leaves the others at their last values, so throttle
            // stays on until another command changes it. Nothing here sets analog back to false.
            PlayerInput& in = MobileControls::Of(e).input;
            in.analog = true;
            if (c.target == "throttle") in.drive.throttle = c.value;
            if (c.target == "brake") in.drive.brake = c.value;
            if (c.target == "steer") in.drive.steer = c.value;
            // For the handbrake any value but 0 means on, 0.1 as much as 1.
            if (c.target == "handbrake") in.drive.handbrake = c.value != 0;
            e.events().Emit(EventType::Input, "axis", c.target, "value",
                            static_cast<double>(c.value));
            break;
        }
        case ScriptCommand::Teleport:
            PlaceVehicle(e, c.position, c.yaw);
            break;
        case ScriptCommand::TeleportTo:
            // Only the object's heading is passed on, so the car doesn't take over its tilt.
            if (GameObject* o = e.Find(c.target))
                PlaceVehicle(e, o->transform().position(), o->transform().eulerAngles().y);
            else
                Log::Error("script line {}: no active object named '{}'", c.line, c.target);
            break;
        case ScriptCommand::TeleportToTag:
            if (GameObject* o = ActiveTriggerWithTag(e, c.target, c.index))
                PlaceVehicle(e, o->transform().position(), o->transform().eulerAngles().y);
            else
                Log::Error("script line {}: no active trigger zone number {} tagged '{}'", c.line,
                           c.index, c.target);
            break;
        case ScriptCommand::Background:
            e.SetApplicationPaused(true);
            break;
        case ScriptCommand::Return:
            e.SetApplicationPaused(false);
            break;
        case ScriptCommand::CloseAd:
            // Having no ad to act on is a warning, whereas a missing object or zone is an error.
            if (!adnet::SimAds(e).CloseAd()) Log::Warn("script: no full-screen ad to close");
            break;
        case ScriptCommand::WatchAd:
            if (!adnet::SimAds(e).WatchToEnd()) Log::Warn("script: no rewarded ad to watch");
            break;
        case ScriptCommand::Quit:
            e.device().Quit();
            break;
    }
}

}  // namespace ds::app
