// The browser front-end's protocol (docs/web.md): what the page may send, how it is read, and
// what the game sends back — the scene once at load (a snapshot), then per frame only what
// changed (a delta: the trace's events, moved objects, switched objects, changed widgets).
//
//   SceneMirror mirror(engine);              // listens to the engine's events
//   send(mirror.Snapshot());                 // a page connects, or a scene loads
//   engine.Step(dt); send(mirror.Delta());   // every frame
//
//   auto in = ParsePageMessage(text);        // PageInput, or why it was refused
//
// No game component knows any of this exists: the mirror only reads objects and events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/engine.h"
#include "core/events.h"
#include "platform/physics/vehicle.h"

namespace ds::app {

/// Longest message the page may send (bytes); a longer one closes the connection.
inline constexpr std::size_t kMaxPageMessage = 4096;
/// Longest object name or typed text a message may carry (bytes).
inline constexpr std::size_t kMaxPageString = 256;

// ---- page to game --------------------------------------------------------------------------

struct PressInput {  ///< {"t":"press","name":N}: a tap on the button of that object
    std::string name;
};
struct ReleaseInput {  ///< {"t":"release","name":N}: the finger lifts from a held button
    std::string name;
};
/// {"t":"drive","gas","brake","left","right","handbrake","tilt","wheel"}: the controls'
/// state, sent when it changes; "wheel" is `wheelAngle`. The page never drives analog.
struct DriveInput {
    PlayerInput controls;
};
struct SliderInput {  ///< {"t":"slider","name":N,"value":V}: V in 0..1
    std::string name;
    float value = 0;
};
struct TextInput {  ///< {"t":"text","name":N,"text":S}: what the player typed
    std::string name, text;
};
struct AppInput {  ///< {"t":"app","paused":B}: the page was hidden (true) or shown again
    bool paused = false;
};
struct AdInput {  ///< {"t":"ad","action":"close"|"watch"}
    bool watch = false;
};
using PageInput =
    std::variant<PressInput, ReleaseInput, DriveInput, SliderInput, TextInput, AppInput, AdInput>;

/// Reads one message from the page. Anything malformed, oversized, of an unknown type or with
/// a field of the wrong type or out of range is refused with the reason (a string).
std::variant<PageInput, std::string> ParsePageMessage(std::string_view text);

// ---- game to page --------------------------------------------------------------------------

/// Builds the snapshot and the per-frame deltas of one engine's scene. A delta costs what
/// changed: the engine lists the objects moved or switched (SceneChanges), and the whole tree
/// is walked only when it changed (an object made, destroyed or moved to another parent).
class SceneMirror {
  public:
    /// How a delta finds what changed. `EveryObject` compares every object every frame: the
    /// page receives the same, at a cost that grows with the scene (kept to check the other).
    enum class Follow { Changes, EveryObject };
    explicit SceneMirror(Engine& engine, Follow follow = Follow::Changes);
    ~SceneMirror();
    SceneMirror(const SceneMirror&) = delete;
    SceneMirror& operator=(const SceneMirror&) = delete;

    /// Every object with its components and fields, the live camera, the control scheme and
    /// the events not yet sent: {"t":"snapshot",...}. Restarts change tracking from here.
    std::string Snapshot();
    /// What changed since the last snapshot or delta: {"t":"frame",...}; after a scene load,
    /// a snapshot of the new scene instead.
    std::string Delta();

  private:
    struct Tracked;
    // What every frame compares, kept side by side in tree order.
    struct Hot {
        const GameObject* obj = nullptr;
        Tracked* cold = nullptr;
        unsigned version = 0;
        int id = 0;
        int parent = 0;
        bool active = false;
        bool ui = false;       // carries a widget whose state is mirrored
        bool vehicle = false;  // carries a VehicleController
        bool line = false;     // carries a LineRenderer
        bool scroll = false;   // its renderer's texture is scrolled by an effect
    };
    // What is looked at only when something changed.
    struct Tracked {
        Hot hot;
        Vec3 p{}, s{};  // local transform last sent: a parent's move bumps the version only
        Quat q{};
        std::string uiState;           // last widget state sent (compact JSON)
        std::vector<Vec3> linePoints;  // last world points sent
        float steer = 0;
        int gear = 0;
        long long u = -1, v = -1;  // texture offset last sent, ten-thousandths of a repeat
        std::size_t at = 0;        // its place in the last walk's order
    };
    // The delta's lists, each in tree order.
    struct Lists {
        std::string tr, on, par, ui, veh, lines, uv, add, del;
    };
    void Collect(const Event& e);
    std::string Build(bool full);
    void AppendHeader(std::string& out, bool full);
    void WalkTree(Lists& l, bool widgetsChanged);
    void FollowChanges(Lists& l, bool widgetsChanged);
    Hot StartTracking(const GameObject& o, int parentId, Lists& l);
    void Compare(Hot& h, int parentId, bool isNew, bool widgetsChanged, Lists& l);
    void ListGone(Lists& l);
    void AppendView(std::string& out, bool full);
    void AppendLists(std::string& out, bool full, const Lists& l);

    Engine& engine_;
    Follow follow_;
    SceneChanges changes_;
    Subscription sub_;
    std::string events_;  // JSON objects of the events since the last message, comma-separated
    bool sceneChanged_ = false;
    bool widgetsChanged_ = false;
    std::unordered_map<const GameObject*, Tracked> tracked_;
    std::vector<Hot> order_;  // last walk, in tree order
    std::vector<Hot> nextOrder_;
    std::vector<std::size_t> widgetsAt_;  // places in order_ of objects with widgets
    std::vector<std::size_t>
        polledAt_;  // of vehicles, guide lines and scrolled textures, compared every frame
    std::vector<std::size_t> changedAt_;
    std::vector<std::pair<GameObject*, int>> stack_;
    int nextId_ = 1;
    int camera_ = -1;
    int scheme_ = -1;
    int controls_ = -1;
};

/// True while the game shows its driving controls: the level manager's `playerbtn` group is
/// active in the hierarchy and no UI object above it that takes presses covers it (pause,
/// completion, failure and loading panels do). The page offers its pedals, steering and
/// driving keys only then, and the game takes drive input from the page only then.
bool DrivingControlsShown(Engine& engine);

/// One object's widget state as the page shows it ("" when it has no widget): text as shown
/// (control characters removed), colours, sprite, fill, slider value, interactable flags.
std::string WidgetState(const GameObject& obj);

}  // namespace ds::app
