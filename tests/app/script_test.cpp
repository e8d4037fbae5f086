/*
 * Checks timed scripts from text to effect. The parser tests hand text to ParseScript and look at
 * the variant it returns, either a Script with its commands or a list of fault messages. The run
 * tests build a ScriptWorld, whose Run parses the text, gives the Script to a ScriptPlayer system
 * and steps the engine at 1/60 s; the effects are then read from the panel's call list, the car,
 * the widgets, the log or the events. Log captures and subscriptions have to be in place before
 * Run, because the commands fire while it steps.
 */
#include <gtest/gtest.h>

#include "../support/ui_rect.h"
#include "app/script.h"
#include "core/events.h"
#include "core/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/rect.h"
#include "platform/widgets/ui.h"

namespace ds::app {
namespace {

TEST(ScriptParse, ReadsEveryCommandInTimeOrderKeepingFileOrderAmongEquals) {
    auto r = ParseScript(
        "# a comment\n"
        "\n"
        "at 2 press Engine Btn\n"
        "at 0.5 call Gamemanager.SelectLevel 3   # trailing comment\n"
        "at 0.5 input steer -0.25\n"
        "at 1 teleport 1 2 3 90\n"
        "at 1 teleport-to-tag stoplz 2\n"
        "at 3 background\n"
        "at 3 return\n"
        "at 4 quit\n"
        "at 5 release Break\n",
        "s.txt");
    ASSERT_TRUE(std::holds_alternative<Script>(r));
    const auto& c = std::get<Script>(r).commands;
    ASSERT_EQ(c.size(), 9u);
    // The call and the input both stand at 0.5 s, so they come first and keep their file order,
    // ahead of the press at 2 s that is written above them.
    EXPECT_EQ(c[0].kind, ScriptCommand::Call);
    EXPECT_EQ(c[0].target, "Gamemanager");
    EXPECT_EQ(c[0].op, "SelectLevel");
    EXPECT_EQ(c[0].arg, "3");
    EXPECT_EQ(c[1].kind, ScriptCommand::Input);
    // Exact comparison is fine here, since -0.25 has an exact float form.
    EXPECT_EQ(c[1].value, -0.25f);
    EXPECT_EQ(c[2].kind, ScriptCommand::Teleport);
    EXPECT_EQ(c[2].yaw, 90.0f);
    EXPECT_EQ(c[3].kind, ScriptCommand::TeleportToTag);
    EXPECT_EQ(c[3].index, 2);
    EXPECT_EQ(c[4].kind, ScriptCommand::Press);
    EXPECT_EQ(c[4].target, "Engine Btn");  // object names keep their spaces
    // Line numbers count from 1 and include comments and blank lines: the press is the first
    // command but the third line. Sorting must carry this number along, as run-time messages quote
    // it.
    EXPECT_EQ(c[4].line, 3);
    // Background and return share 3 s and fill places 5 and 6, which leaves 7 for quit.
    EXPECT_EQ(c[7].kind, ScriptCommand::Quit);
    EXPECT_EQ(c[8].kind, ScriptCommand::Release);
    EXPECT_EQ(c[8].target, "Break");
}

// One malformed line: name becomes the suffix of the test's name, so it must be unique and
// alphanumeric, and says is a piece of the message the parser has to give.
struct BadLine {
    const char* name;
    const char* line;
    const char* says;
};
class BadScriptLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadScriptLine, IsReportedWithFileAndLineAndNothingRuns) {
    const std::string text = std::string("at 1 quit\n") + GetParam().line + "\n";
    auto r = ParseScript(text, "demo.txt");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(r));
    const auto& faults = std::get<std::vector<std::string>>(r);
    ASSERT_EQ(faults.size(), 1u);
    // rfind with start 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(faults[0].rfind("demo.txt:2: ", 0), 0u) << faults[0];
    EXPECT_NE(faults[0].find(GetParam().says), std::string::npos) << faults[0];
}

// The cases cover the shape of the line, the time, the verb, missing names, number ranges and
// surplus arguments. NaN needs its own case because it is not caught by a plain "less than zero"
// test.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadScriptLine,
    ::testing::Values(BadLine{"NoAt", "press Go", "at <seconds> <command>"},
                      BadLine{"NoCommand", "at 3", "at <seconds> <command>"},
                      BadLine{"NegativeTime", "at -1 quit", "not a time"},
                      BadLine{"NanTime", "at nan quit", "not a time"},
                      BadLine{"UnknownVerb", "at 1 fly", "unknown command 'fly'"},
                      BadLine{"PressNothing", "at 1 press", "needs an object name"},
                      BadLine{"ReleaseNothing", "at 1 release", "needs an object name"},
                      BadLine{"CallWithoutDot", "at 1 call Gamemanager", "<Component>.<operation>"},
                      BadLine{"InputAxis", "at 1 input clutch 1", "not 'clutch'"},
                      BadLine{"ThrottleRange", "at 1 input throttle 2", "from 0 to 1"},
                      BadLine{"SteerRange", "at 1 input steer -1.5", "from -1 to 1"},
                      BadLine{"TeleportShort", "at 1 teleport 1 2", "<x> <y> <z> [yaw]"},
                      BadLine{"TeleportWord", "at 1 teleport 1 2 z", "not 'z'"},
                      BadLine{"TagIndex", "at 1 teleport-to-tag stoplz -1", "counts zones from 0"},
                      BadLine{"QuitArgs", "at 1 quit now", "takes no arguments"},
                      BadLine{"ControlChars", "at 1 press \x1b[2J", "control characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records the operations a script calls.
class Panel : public Component {
  public:
    DS_COMPONENT(Panel)
    std::vector<std::string> calls;
    // The three operations take nothing, an int and a string, so a script call can be tried
    // against each kind of argument. Each one leaves a text in calls, which shows both the order
    // and the converted value.
    void Operations(OperationTable& t) override {
        t.Add("Open", [this] { calls.push_back("Open"); });
        t.Add("Pick", [this](int n) { calls.push_back("Pick " + std::to_string(n)); });
        t.Add("Name", [this](std::string s) { calls.push_back("Name " + s); });
    }
};

// A small world with a panel to call, a car on flat ground and three tagged trigger zones. Members
// are initialised in the order they are declared, so engine has to stay ahead of physics, which is
// made from it.
struct ScriptWorld {
    Engine engine;
    PhysicsWorld& physics = engine.AddSystem<PhysicsWorld>();
    Panel* panel = nullptr;
    GameObject* car = nullptr;

    ScriptWorld() {
        panel = &engine.CreateObject("Menu").AddComponent<Panel>();
        GameObject& ground = engine.CreateObject("Ground");
        ground.AddComponent<BoxCollider>().size = {400, 1, 400};
        // The ground is 1 thick and centred at -0.5, which puts its top at height 0.
        ground.transform().SetPosition({0, -0.5f, 0});
        car = &engine.CreateObject("PlayerCar");
        car->transform().SetPosition({0, 0.6f, 0});
        car->AddComponent<Rigidbody>();
        const VehicleDef d = VehicleDef::Preset(0);
        auto& col = car->AddComponent<BoxCollider>();
        col.size = d.chassisSize;
        // Adding half the chassis height to 0.55 keeps the underside of the box 0.55 above the
        // car's origin whatever the preset's height.
        col.center = {0, 0.55f + d.chassisSize.y * 0.5f, 0};
        car->AddComponent<VehicleController>(d);
        for (int i = 0; i < 3; ++i) {
            GameObject& z = engine.CreateObject("Zone" + std::to_string(i));
            z.SetTag("stoplz");
            // Each zone gets its own place and heading, so a teleport shows which one it chose: x
            // is 50, 100 and 150, yaw 0, 30 and 60.
            z.transform().SetPosition({50.0f * (i + 1), 1, 20});
            z.transform().SetEulerAngles({0, 30.0f * i, 0});
            auto& c = z.AddComponent<BoxCollider>();
            c.size = {4, 2, 4};
            c.SetTrigger(true);
            if (i == 0) z.SetActive(false);  // inactive zones are not counted
        }
    }
    // Parses the text, adds a player for it and steps for about the given time. A failed ASSERT
    // leaves only this function, not the calling test, and needs the void return type.
    void Run(std::string_view text, double seconds) {
        auto parsed = ParseScript(text, "t");
        ASSERT_TRUE(std::holds_alternative<Script>(parsed));
        engine.AddSystem<ScriptPlayer>(engine, std::get<Script>(parsed));
        for (double t = 0; t < seconds; t += 1.0 / 60) engine.Step(1.0 / 60);
    }
};

TEST(ScriptRun, CallsOperationsWithTheirArgumentAtTheirTime) {
    LogCapture log;
    ScriptWorld w;
    w.Run(
        "at 0.5 call Panel.Open\nat 1 call Panel.Pick 7\nat 1 call Panel.Pick seven\n"
        "at 1 call Panel.Shut\nat 1 call Nobody.Open\n"
        "at 1.5 call Panel.Name  Ann  de Lee   # the rest of the line, inner spaces kept\n"
        "at 1.5 call Panel.Pick 7 8\n",
        2);
    // Only three of the seven calls get through. The spaces before Ann and before the comment are
    // dropped, while the two inside the name stay.
    EXPECT_EQ(w.panel->calls, (std::vector<std::string>{"Open", "Pick 7", "Name Ann  de Lee"}));
    // "7 8" must be refused as a whole; reading just the leading 7 would have added a second "Pick
    // 7" to the list above.
    EXPECT_TRUE(log.Contains("script line 7: Panel.Pick takes an int"));
    EXPECT_TRUE(log.Contains("script line 3: Panel.Pick takes an int"));
    EXPECT_TRUE(log.Contains("script line 4: Panel has no operation 'Shut'"));
    EXPECT_TRUE(log.Contains("script line 5: no live Nobody component"));
}

TEST(ScriptRun, TeleportsTheVehicleAtRestToTheKthActiveZoneOfATag) {
    LogCapture log;
    ScriptWorld w;
    // The throttle is on for 0.8 s before the first teleport, so the car has speed to lose. The
    // run stops at 1.2 s, before the second teleport, to look at the car where the first one put
    // it.
    w.Run(
        "at 0.2 input throttle 1\nat 1 teleport-to-tag stoplz 1\nat 1 input throttle 0\n"
        "at 1.5 teleport-to-tag stoplz 2\n",
        1.2);
    // Zone0 is inactive: zone number 1 is Zone2.
    const Vec3 p = w.car->transform().position();
    EXPECT_NEAR(p.x, 150, 0.5);
    EXPECT_NEAR(p.z, 20, 0.5);
    EXPECT_NEAR(w.car->transform().eulerAngles().y, 60, 0.5);
    EXPECT_LT(w.car->GetComponent<Rigidbody>()->velocity().Length(), 1.0f);
    // Thirty more steps add 0.5 s and pass the command at 1.5 s. With two active zones the valid
    // numbers are 0 and 1, so 2 finds none.
    for (int i = 0; i < 30; ++i) w.engine.Step(1.0 / 60);
    EXPECT_TRUE(log.Contains("script line 4: no active trigger zone number 2 tagged 'stoplz'"));
}

TEST(ScriptRun, SetsASliderAndTypesIntoAFieldByObjectName) {
    ScriptWorld w;
    auto& volume = w.engine.CreateObject("Sound Volume").AddComponent<Slider>();
    auto& name = w.engine.CreateObject("Name Field").AddComponent<InputField>();
    // Object names may hold spaces, so the slider's value is the last word and the typed text
    // starts at its quote. The # inside the quotes belongs to the text; the one after them opens a
    // comment.
    w.Run(
        "at 0.1 slider Sound Volume 0.25\n"
        "at 0.2 type Name Field \"Ada \\\"#1\\\" \\u00e9\"  # the text is a JSON string\n",
        0.5);
    EXPECT_FLOAT_EQ(volume.value(), 0.25f);
    EXPECT_EQ(name.text(), "Ada \"#1\" \u00e9");
    // In turn: a value that is no number, a value without an object, text without quotes, and text
    // without an object.
    for (const char* bad : {"at 1 slider Volume loud\n", "at 1 slider 0.5\n",
                            "at 1 type Name Field Ada\n", "at 1 type \"Ada\"\n"})
        EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(ParseScript(bad, "t"))) << bad;
}

// A script's press is a tap like any other: under a panel it does not reach its button, and
// the trace says why.
TEST(ScriptRun, APressUnderAPanelIsRefusedWithItsReason) {
    ScriptWorld w;
    GameObject& canvas = w.engine.CreateObject("Canvas");
    test::FillParent(canvas);
    GameObject& open = w.engine.CreateObject("OpenBtn", &canvas);
    open.AddComponent<RectTransform>();
    // The click is bound to the panel's operation by name, so a press that gets through shows up
    // in the same calls list as a script call.
    open.AddComponent<Button>().onClick.push_back({w.panel, "Open", {}});
    // The dialog is a later sibling of the button under the same canvas, and is what the refusal
    // below names as the cover.
    GameObject& dialog = w.engine.CreateObject("Dialog", &canvas);
    test::FillParent(dialog);
    dialog.AddComponent<Image>();
    std::vector<Event> refused;
    auto sub = w.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::Press) refused.push_back(e);
    });
    w.Run("at 0.1 press OpenBtn\n", 0.3);
    EXPECT_TRUE(w.panel->calls.empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Str("object"), "Canvas/OpenBtn");
    EXPECT_EQ(refused[0].Str("refused"), "covered");
    EXPECT_EQ(refused[0].Str("by"), "Canvas/Dialog");
    dialog.SetActive(false);
    // Command times follow the engine's clock, not the moment the player was added: the first run
    // ended near 0.3 s, so 0.4 falls inside these next 0.2 s.
    w.Run("at 0.4 press OpenBtn\n", 0.2);
    EXPECT_EQ(w.panel->calls, std::vector<std::string>{"Open"});
}

TEST(ScriptRun, AppTripsAndQuitReachTheEngine) {
    ScriptWorld w;
    std::vector<std::string> seen;
    auto sub = w.engine.events().Subscribe([&](const Event& e) {
        if (e.type == EventType::App) seen.push_back(e.Int("paused") ? "paused" : "back");
        if (e.type == EventType::Script) seen.push_back("line " + std::to_string(e.Int("line")));
    });
    w.Run("at 0.1 background\nat 0.2 return\nat 0.3 quit\n", 0.5);
    EXPECT_TRUE(w.engine.device().quitRequested());
    EXPECT_EQ(seen.front(), "line 1");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "line 3"), seen.end());
}

}  // namespace
}  // namespace ds::app
