// A small world that steps frames at a fixed rate, and a component that records callbacks.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/engine.h"

namespace ds::test {

inline constexpr double kFrame = 1.0 / 60.0;

struct World {
    Engine engine;
    void Frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) engine.Step(dt);
    }
    /// Steps until game time reaches t (the frame that crosses it included).
    void RunUntil(double t) {
        while (engine.time() < t - 1e-12) engine.Step(kFrame);
    }
};

/// Appends "<name>.<Callback>" to a shared journal.
class Recorder : public Component {
  public:
    DS_COMPONENT(Recorder)
    Recorder(std::vector<std::string>* journal, std::string name)
        : journal_(journal), name_(std::move(name)) {}

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override { ++fixedUpdates; }
    void Update() override {
        ++updates;
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { ++lateUpdates; }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Operations(OperationTable& t) override {
        t.Add("Ping", [this] { Note("Ping"); });
        t.Add("Add", [this](int n) { pinged += n; });
    }

    std::function<void()> onUpdate;
    std::function<void()> onEnable;
    int updates = 0, fixedUpdates = 0, lateUpdates = 0, pinged = 0;

  private:
    void Note(const char* what) {
        journal_->push_back(name_ + "." + what);
        if (std::string(what) == "OnEnable" && onEnable) onEnable();
    }
    std::vector<std::string>* journal_;
    std::string name_;
};

}  // namespace ds::test
