#include "app/web_input.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "platform/adnet/sim.h"
#include "platform/widgets/ui.h"

namespace ds::app {

namespace {

// A name a script line can carry as it is: printable, no comment mark, no spaces at the ends
// (which a script's reader trims). The page may send anything.
bool Printable(const std::string& s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '#') return false;
    return true;
}

}  // namespace

void PageInputs::PlatformEvents() {
    frameStart_ = engine_.time();
    shown_ = controlsShown_(engine_);
    // Controls that went away (pause, a panel over them) let go of what the page held.
    if (!shown_) Drive(DriveInput{});
    std::vector<PageInput> now;
    now.swap(queued_);
    for (const PageInput& in : now) Apply(in);
    if (quit_) {
        quit_ = false;
        Line("quit");
        engine_.device().Quit();
    }
}

void PageInputs::Line(const std::string& command) {
    // Shortest text that reads back as the same double: the replay runs it in the same frame.
    script_ += fmt::format("at {} {}\n", frameStart_, command);
}

void PageInputs::Drive(const DriveInput& d) {
    MobileControls& controls = MobileControls::Of(engine_);
    PlayerInput& pi = controls.input;
    const PlayerInput& page = d.controls;
    const bool neutral = !page.gas && !page.brake && !page.left && !page.right && !page.handbrake &&
                         page.tilt == 0 && page.wheelAngle == 0;
    if (neutral && !held_) return;  // nothing of the page's to let go of
    held_ = !neutral;
    // The page holds the buttons, tilt and wheel; a script's analog driving stays its own.
    const bool analog = pi.analog;
    const VehicleInput drive = pi.drive;
    pi = page;
    pi.analog = analog;
    pi.drive = drive;
    // Written as what the vehicle reads under the scheme in use, so the replay, which
    // drives by axis, steers and pedals exactly as the player did.
    const VehicleInput v = MobileControls::Map(pi, controls.controlScheme);
    if (v.throttle != recorded_.throttle) Line(fmt::format("input throttle {}", v.throttle));
    if (v.brake != recorded_.brake) Line(fmt::format("input brake {}", v.brake));
    if (v.steer != recorded_.steer) Line(fmt::format("input steer {}", v.steer));
    if (v.handbrake != recorded_.handbrake)
        Line(fmt::format("input handbrake {}", v.handbrake ? 1 : 0));
    recorded_ = v;
}

void PageInputs::Apply(const PageInput& in) {
    if (auto* p = std::get_if<PressInput>(&in)) {
        // Recorded even when it misses (a button that went away): the replay logs the same.
        PressButton(engine_, p->name);
        if (Printable(p->name))
            Line("press " + p->name);
        else
            script_ += fmt::format("# at {} a press of a name a script cannot hold\n", frameStart_);
    } else if (auto* rel = std::get_if<ReleaseInput>(&in)) {
        ReleaseButton(engine_, rel->name);
        if (Printable(rel->name))
            Line("release " + rel->name);
        else
            script_ +=
                fmt::format("# at {} a release of a name a script cannot hold\n", frameStart_);
    } else if (auto* d = std::get_if<DriveInput>(&in)) {
        // Pedals and steering the game does not show are not there to be used.
        if (shown_) Drive(*d);
    } else if (auto* s = std::get_if<SliderInput>(&in)) {
        if (SetSlider(engine_, s->name, s->value) && Printable(s->name))
            Line(fmt::format("slider {} {}", s->name, s->value));
    } else if (auto* t = std::get_if<TextInput>(&in)) {
        // The text as a JSON string: whatever the player typed fits on one script line.
        if (TypeInto(engine_, t->name, t->text) && Printable(t->name) &&
            t->name.find('"') == std::string::npos)
            Line("type " + t->name + " " +
                 nlohmann::json(t->text).dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace));
    } else if (auto* a = std::get_if<AppInput>(&in)) {
        if (a->paused != paused_) {
            paused_ = a->paused;
            engine_.SetApplicationPaused(a->paused);
            Line(a->paused ? "background" : "return");
        }
    } else if (auto* ad = std::get_if<AdInput>(&in)) {
        adnet::SimAdNetwork& sim = adnet::SimAds(engine_);
        // A miss (the ad closed itself as the player tapped) changes nothing: not recorded.
        if (ad->watch ? sim.WatchToEnd() : sim.CloseAd()) Line(ad->watch ? "watch-ad" : "close-ad");
    }
}

}  // namespace ds::app
