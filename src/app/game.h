// Sets up one run of the game: engine, systems, preferences store, scenes and registry.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/engine.h"
#include "scene/registry.h"

namespace ds::app {

struct GameOptions {
    std::filesystem::path dataDir;     ///< empty: the platform's user data directory
    std::filesystem::path contentDir;  ///< folder holding scenes/ and prefabs/
    bool inMemoryStore = false;        ///< keep nothing between runs (tests, demos)
    double adAutoCloseAfter = 5;  ///< game seconds a full-screen ad stays up; < 0: until closed
    /// Scenes of one's own loaded in place of the content's scene of that name.
    std::map<std::string, std::filesystem::path> sceneReplacements;
    /// When set, the boot scene is followed by this scene instead of the build list's next
    /// one (a run that starts in a gameplay mode, with the ad manager booted as usual).
    std::string sceneAfterBoot;
    /// Called with the new engine before anything runs on it (a listener that must see the
    /// set-up's log lines subscribes here).
    std::function<void(Engine&)> onEngine;
    /// Called with a scene's name and the reason whenever that scene is refused as it loads
    /// (its file is missing, not a file, or has faults); the running scene stays.
    std::function<void(const std::string& scene, const std::string& why)> onSceneRefused;
};

/// Where the shipped content is: $DRIVINGSCHOOL_CONTENT, else next to the executable's
/// source tree as built.
std::filesystem::path DefaultContentDir();

/// Every component class scenes may place, from every layer.
void RegisterAllComponents(ComponentRegistry& r);

class Game {
  public:
    explicit Game(const GameOptions& opts);
    Engine& engine() { return *engine_; }
    /// Loads the first scene of the build list; false when it cannot load.
    bool Boot();
    /// For the player's screen at start: why progress cannot be saved, or what happened to a
    /// damaged save; else "". The store has logged it already.
    const std::string& storeWarning() const { return storeWarning_; }
    /// Another game runs on this data directory: this one must not start.
    bool refused() const { return refused_; }

  private:
    ComponentRegistry registry_;  // outlives the engine, whose scenes refer to it
    std::unique_ptr<Engine> engine_;
    std::string storeWarning_;
    bool refused_ = false;
};

}  // namespace ds::app
