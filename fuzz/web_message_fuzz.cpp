// The page's messages on arbitrary bytes: parse, and apply what is accepted to a small world
// with a button, a slider and an input field, then run a frame and build its delta.
//
//   fuzz/web_message_fuzz -max_total_time=60 -max_len=5000 corpus/
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/web_input.h"
#include "app/web_protocol.h"
#include "core/engine.h"
#include "core/log.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        ds::Log::SetSink([](ds::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = ds::app::ParsePageMessage(text);
    auto* in = std::get_if<ds::app::PageInput>(&parsed);
    if (!in) return 0;
    ds::Engine engine;
    ds::GameObject& canvas = engine.CreateObject("Canvas");
    engine.CreateObject("Btn", &canvas).AddComponent<ds::Button>();
    engine.CreateObject("Volume", &canvas).AddComponent<ds::Slider>();
    engine.CreateObject("Name", &canvas).AddComponent<ds::InputField>();
    auto& inputs = engine.AddSystem<ds::app::PageInputs>(engine);
    ds::app::SceneMirror mirror(engine);
    (void)mirror.Snapshot();
    inputs.Queue(*in);
    engine.Step(1.0 / 60);
    (void)mirror.Delta();
    return 0;
}
