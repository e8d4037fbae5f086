/*
 * Checks the path from scene JSON to a running engine, and what comes out when the JSON is wrong.
 * Text or a file is first parsed into a SceneData, then validated against a ComponentRegistry,
 * which collects faults and warnings in that data, and then handed to BuildScene, which refuses
 * data with faults. The SceneTest fixture owns the registry and engine these steps share, so
 * component types have to be registered before validation. Most fault checks compare a JSON
 * pointer exactly and the message by a fragment. Later tests take the same path through build
 * lists, widgets, the shipped scenes and the example in the format document.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/engine.h"
#include "core/log.h"
#include "platform/widgets/ui.h"
#include "probes.h"
#include "scene/loader.h"
#include "scene/validate.h"

namespace ds::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Length of one engine step in seconds, at 60 steps a second.
constexpr double kFrame = 1.0 / 60;

// Built from the source directory given at compile time, so the tests find their data from
// whatever working directory they are started in.
fs::path Fixtures() {
    return fs::path(DS_SOURCE_DIR) / "tests/scene/fixtures";
}
// Takes the bare name: "good" becomes scenes/good.json under the fixtures. The file's existence is
// not checked, and the "no_such_scene" case below relies on that.
fs::path SceneFile(const std::string& name) {
    return Fixtures() / "scenes" / (name + ".json");
}

// GoogleTest constructs a new fixture object for each test, so no registered type or built object
// carries over from one test to the next. Within a single test the engine is shared by every
// BuildScene call.
struct SceneTest : ::testing::Test {
    ComponentRegistry registry;
    Engine engine;
    SceneTest() { RegisterProbes(registry); }

    // Loads and validates but builds nothing. Problems come back in the data's faults and
    // warnings, so a caller has to look at them or at the result of BuildScene.
    std::unique_ptr<SceneData> Check(const std::string& name) {
        return LoadAndValidate(SceneFile(name), registry);
    }
    // The in-memory counterpart of Check: "inline.json" is only the name that faults carry, while
    // prefabs still come from the fixtures folder. Parsing and validation are two calls here, and
    // both add to the same fault list.
    std::unique_ptr<SceneData> CheckText(const std::string& text) {
        auto d = ParseScene(text, "inline.json", PrefabDirectory(Fixtures() / "prefabs"));
        ValidateScene(*d, registry);
        return d;
    }
    // One formatted fault per line, meant for assertion messages; empty when the scene is sound.
    std::string Faults(const SceneData& d) {
        std::string s;
        for (const Fault& f : d.faults) s += FormatFault(f) + "\n";
        return s;
    }
};

// ---- loading and references ----------------------------------------------------------------

TEST_F(SceneTest, LoadsTreeFieldsAndReferences) {
    // The faults are asserted empty before building, so a broken fixture shows its reasons rather
    // than a bare failed build.
    auto data = Check("good");
    ASSERT_TRUE(data->faults.empty()) << Faults(*data);
    ASSERT_TRUE(BuildScene(engine, *data, registry));

    GameObject* player = engine.Find("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->tag(), "Player");
    EXPECT_EQ(player->layer(), 3);
    EXPECT_NEAR(player->transform().localPosition().y, 2, 1e-6);
    EXPECT_NEAR(player->transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_NEAR(player->transform().localScale().z, 2, 1e-6);

    auto* p = player->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 3);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->label, "hello");
    EXPECT_FLOAT_EQ(p->offset.z, -1);
    EXPECT_EQ(p->clip.name, "engine");
    EXPECT_EQ(p->target.get(), engine.Find("Holder")->GetChild(0));
    EXPECT_EQ(p->receiver.get(), engine.Find("Holder")->GetChild(1)->GetComponent<Receiver>());
    // Ten entries is the least a per-level list may have, and the fault fixture with nine is
    // refused. The size is asserted first because the loop below indexes all ten.
    ASSERT_EQ(p->levels.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p->levels[i].get(), engine.Find("World")->GetChild(i));
    EXPECT_EQ(p->perCar, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(p->path.size(), 2u);
    EXPECT_FLOAT_EQ(p->path[0].wait, 1);
    EXPECT_FLOAT_EQ(p->path[1].at.x, 5);

    // The bound operation reaches the receiver with its argument.
    ASSERT_TRUE(p->onHit.bound());
    // The bound object is the same Receiver that the receiver field refers to. Its total starts at
    // 0, so one call of Add with the stored argument 5 leaves exactly 5.
    EXPECT_TRUE(p->onHit.Call());
    EXPECT_EQ(p->receiver->total, 5);

    // Relative paths ("..") and the object form of a component reference.
    auto* cam = player->Find("Camera")->GetComponent<Probe>();
    EXPECT_EQ(cam->target.get(), player);
    EXPECT_EQ(cam->receiver.get(), engine.Find("Zones")->Find("Stop2")->GetComponent<Receiver>());
    // A component that the scene file disables is still created and has its references resolved,
    // but its OnEnable does not run, so the counter stays at 0.
    EXPECT_FALSE(cam->enabled());
    EXPECT_EQ(cam->enables, 0);
}

TEST_F(SceneTest, AwakeRunsAfterEveryFieldIsSetAndOnlyOnActiveRoots) {
    auto data = Check("good");
    ASSERT_TRUE(BuildScene(engine, *data, registry)) << Faults(*data);
    auto* p = engine.Find("Player")->GetComponent<Probe>();
    EXPECT_TRUE(p->awoke);
    // targetInAwake was copied inside Awake. If references were resolved after Awake, it would
    // still be null here while target is set.
    EXPECT_EQ(p->targetInAwake, p->target.get());
    EXPECT_EQ(p->enables, 1);
    GameObject* sleeping = engine.FindAny("Sleeping");
    ASSERT_NE(sleeping, nullptr);
    EXPECT_FALSE(sleeping->activeSelf());
    auto* s = sleeping->GetComponent<Probe>();
    EXPECT_FALSE(s->awoke);
    EXPECT_EQ(s->target.get(), engine.Find("Player"));  // wired, waiting for activation
    // Awake is put off until activation and then runs within SetActive itself: no engine step lies
    // between this call and the checks after it.
    sleeping->SetActive(true);
    EXPECT_TRUE(s->awoke);
    EXPECT_EQ(s->targetInAwake, engine.Find("Player"));
}

TEST_F(SceneTest, PrefabInstancesTakeTheirOwnNamesTransformsAndOverrides) {
    auto data = Check("good");
    ASSERT_TRUE(BuildScene(engine, *data, registry)) << Faults(*data);
    GameObject* zones = engine.Find("Zones");
    ASSERT_EQ(zones->childCount(), 2);
    GameObject* a = zones->GetChild(0);
    GameObject* b = zones->GetChild(1);
    EXPECT_EQ(a->name(), "Stop1");
    EXPECT_EQ(b->name(), "Stop2");
    EXPECT_EQ(a->tag(), "stoplz");
    EXPECT_NEAR(b->transform().localPosition().x, 20, 1e-6);
    EXPECT_NE(a->GetComponent<Receiver>(), nullptr);
    // Both instances come from the same prefab, and the override that hides the marker belongs to
    // Stop2 alone. Checking Stop1 as well shows that an override does not leak into the prefab's
    // other instances.
    EXPECT_TRUE(a->Find("Frame/Marker")->activeSelf());
    EXPECT_FALSE(b->Find("Frame/Marker")->activeSelf());
    EXPECT_EQ(b->Find("Frame/Marker")->tag(), "Marker");
    // Relative references inside a prefab stay inside each instance; overridden fields win.
    EXPECT_EQ(a->GetComponent<Pointer>()->at.get(), a->Find("Frame/Marker"));
    EXPECT_EQ(b->GetComponent<Pointer>()->at.get(), b->Find("Frame/Marker"));
    // Stop1 shows the value without an override and Stop2 the overridden one, while the reference
    // in the same component still resolves within each instance.
    EXPECT_EQ(a->GetComponent<Pointer>()->n, 1);
    EXPECT_EQ(b->GetComponent<Pointer>()->n, 2);
    // Overrides add children and components where they point.
    EXPECT_EQ(a->Find("Frame")->childCount(), 1);
    // Added children go after the prefab's own: Marker stays first and Extra becomes child 1. The
    // count is asserted because the next line indexes that child.
    ASSERT_EQ(b->Find("Frame")->childCount(), 2);
    EXPECT_EQ(b->Find("Frame")->GetChild(1)->name(), "Extra");
    EXPECT_NE(b->Find("Frame")->GetComponent<Receiver>(), nullptr);
    EXPECT_EQ(a->Find("Frame")->GetComponent<Receiver>(), nullptr);
}

TEST_F(SceneTest, DumpedSceneLoadsBackToTheSameScene) {
    auto data = Check("good");
    ASSERT_TRUE(BuildScene(engine, *data, registry)) << Faults(*data);
    json first = DumpScene(engine);
    // The dump writes component references as {"object", "component"}; it must read back.
    Engine other;
    // No prefab directory is passed, so the dump has to stand on its own, with the contents of
    // prefab instances written out as plain objects.
    auto again = ParseScene(first.dump(), "dump.json");
    ValidateScene(*again, registry);
    ASSERT_TRUE(again->faults.empty()) << Faults(*again);
    ASSERT_TRUE(BuildScene(other, *again, registry));
    // Dumping the second engine and comparing the two dumps covers whatever DumpScene writes, but
    // a value it left out would be absent from both and go unnoticed. The literal binding checked
    // next closes that gap for onHit.
    EXPECT_EQ(DumpScene(other)["objects"], first["objects"]);
    EXPECT_EQ(
        first["objects"][3]["components"][0]["fields"]["onHit"],
        json({{"target", "/Holder/Sound1"}, {"component", "Receiver"}, {"op", "Add"}, {"arg", 5}}));
}

// ---- every fault kind, one fixture each -------------------------------------------------

struct FaultCase {
    // Name without the "fault_" prefix and the ".json" ending, which the test adds.
    const char* fixture;
    const char* file;  // the file the fault is in (the scene unless a prefab)
    // JSON pointer to the faulty place, compared exactly. A slash inside a key is escaped as ~1,
    // so the override key "Frame/Nothing" appears as "Frame~1Nothing". An empty pointer means the
    // whole document.
    const char* pointer;
    const char* message;  // a part of the message
};

// Each fixture holds a single fault. When something is absent the pointer names the place that
// should contain it: an unset required target is reported at the component's "fields", an unset
// list entry at its index, and a wrong child layout at the object that lacks the child.
const FaultCase kFaults[] = {
    {"unknown_component", nullptr, "/objects/2/components/0", "unknown component 'Propellor'"},
    {"unknown_field", nullptr, "/objects/2/components/0/fields/cuont",
     "Probe has no field 'cuont'"},
    {"wrong_type", nullptr, "/objects/2/components/0/fields/count",
     "expected an integer, found a text"},
    {"dangling_reference", nullptr, "/objects/2/components/0/fields/target",
     "dangling reference: no object 'Sound7' under '/Holder'"},
    {"missing_required_reference", nullptr, "/objects/2/components/0/fields",
     "required field 'target' is not set"},
    {"required_list_entry_unset", nullptr, "/objects/2/components/0/fields/levels/9",
     "a required entry is not set"},
    {"per_level_list_short", nullptr, "/objects/2/components/0/fields/levels",
     "'levels' has 9 entries; a per-level list needs at least 10"},
    {"per_vehicle_list_short", nullptr, "/objects/2/components/0/fields/perCar",
     "'perCar' has 3 entries; a per-vehicle list needs at least 4"},
    {"component_reference_wrong_type", nullptr, "/objects/2/components/0/fields/receiver",
     "'/World/Level0' has no Receiver component"},
    {"binding_unknown_operation", nullptr, "/objects/2/components/0/fields/onHit/op",
     "no component on '/Holder/Sound1' has an operation 'Explode'"},
    {"binding_wrong_argument", nullptr, "/objects/2/components/0/fields/onHit/arg",
     "Receiver.Add takes an integer, not a text"},
    {"nested_wrong_type", nullptr, "/objects/2/components/0/fields/path/1/at",
     "expected a list of 3 numbers, found a list"},
    {"child_layout_zone", nullptr, "/objects/3", "'/Stop3' needs a child 0.0 (the zone marker)"},
    {"child_layout_holder", nullptr, "/objects/0/children/1",
     "child 1 of '/World' (the end-of-level sound) needs a Receiver component"},
    {"unknown_object_key", nullptr, "/objects/0/childern", "unknown key 'childern' in an object"},
    {"missing_prefab", nullptr, "/objects/3/prefab", "no prefab 'tunnel'"},
    {"prefab_contains_itself", "prefabs/loop.json", "/children/0/prefab",
     "prefab 'loop' contains itself"},
    {"override_missing_object", nullptr, "/objects/3/overrides/Frame~1Nothing",
     "override of a missing object: no object 'Nothing' under '/Zone/Frame'"},
    {"override_field_wrong_type", nullptr, "/objects/3/overrides/./fields/Pointer/n",
     "expected an integer, found a text"},
    {"bad_json", nullptr, "",
     "not valid JSON: parse error at line 1, column 28: syntax error while parsing object key"},
    {"duplicate_key", nullptr, "/objects", "key 'objects' is given twice in one object"},
    {"duplicate_key_in_prefab", "prefabs/twice.json", "/children/0/tag",
     "key 'tag' is given twice in one object"},
    {"position_out_of_reach", nullptr, "/objects/1/children/0/children/0/transform/position",
     "'/Far/Farther/Farthest' is at (0, 0, 100005); a coordinate may reach 100000 m"},
    {"field_coordinate_out_of_reach", nullptr, "/objects/2/components/0/fields/path/1/at",
     "20000000 is beyond the 100000 m a coordinate may reach"},
};

TEST_F(SceneTest, EachFaultFixtureShowsExactlyItsFault) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.fixture);
        std::string file = SceneFile(std::string("fault_") + c.fixture).string();
        auto data = LoadAndValidate(file, registry);
        // Exactly one fault is required, so a mistake that sets off follow-on faults fails here
        // too. The assertion also guards the access to entry 0.
        ASSERT_EQ(data->faults.size(), 1u) << Faults(*data);
        const Fault& f = data->faults[0];
        // A fault in the scene carries the full path that was passed in, while one inside a prefab
        // carries the short form, such as "prefabs/loop.json".
        EXPECT_EQ(f.file, c.file ? std::string(c.file) : file);
        EXPECT_EQ(f.pointer, c.pointer);
        EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
        EXPECT_FALSE(BuildScene(engine, *data, registry));
    }
    // All the cases used the same engine, so one check after the loop covers every refused build.
    EXPECT_TRUE(engine.roots().empty());  // nothing of a faulty scene was built
}

TEST_F(SceneTest, EveryFaultIsReportedAtOnce) {
    auto data = Check("fault_several");
    std::vector<std::string> got;
    for (const Fault& f : data->faults) got.push_back(f.pointer + " " + f.message);
    // Order is part of the comparison. Within a component the declared fields are reported in the
    // order Probe::Fields visits them, count before perCar, then the keys it does not know, and
    // then comes the next component.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "/objects/2/components/0/fields/count expected an integer, found a text",
                       "/objects/2/components/0/fields/perCar 'perCar' has 1 entries; a "
                       "per-vehicle list needs at least 4",
                       "/objects/2/components/0/fields/cuont Probe has no field 'cuont'",
                       "/objects/2/components/1 unknown component 'Propellor'",
                   }));
}

TEST_F(SceneTest, ValidateFilesPrintsFaultsAndExitCode) {
    std::ostringstream out;
    int rc = ValidateFiles({SceneFile("good").string(), SceneFile("fault_several").string(),
                            SceneFile("no_such_scene").string()},
                           out, registry);
    // One faulty file is enough for exit code 1, but the remaining files are still checked.
    EXPECT_EQ(rc, 1);
    std::string text = out.str();
    EXPECT_NE(text.find(SceneFile("fault_several").string() +
                        ":/objects/2/components/1: unknown component 'Propellor'\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("no_such_scene.json:/: cannot read the file"), std::string::npos) << text;
    // The five faults are the four in fault_several plus one for the path that cannot be read,
    // which counts as a file with faults. The good scene adds only to the number of files.
    EXPECT_NE(text.find("3 files checked, 2 with faults, 5 faults\n"), std::string::npos) << text;

    std::ostringstream ok;
    EXPECT_EQ(ValidateFiles({SceneFile("good").string()}, ok, registry), 0);
    // The whole output is compared, which shows that a sound file prints no line of its own, that
    // the singular "file" is used for one, and that a count of warnings is left out when there are
    // none.
    EXPECT_EQ(ok.str(), "1 file checked, 0 with faults, 0 faults\n");
}

// Overlapping zones are a warning: the file is listed with it, and still loads and counts as
// sound. Touching, hidden, untagged and turned-aside boxes are not overlaps; a parent's move
// and turn are.
TEST_F(SceneTest, OverlappingZonesAreWarnedAboutAndTheSceneStillLoads) {
    // The probes include the overlap rule but no collider type, so the platform's components have
    // to be registered before the fixture is validated.
    RegisterPlatformComponents(registry);
    const std::string file = SceneFile("warn_overlapping_zones").string();
    auto data = LoadAndValidate(file, registry);
    EXPECT_TRUE(data->faults.empty()) << Faults(*data);
    std::vector<std::string> got;
    for (const Fault& w : data->warnings) {
        EXPECT_EQ(w.file, file);
        // Keeps the part of the message before " (test zones)", so the expected list names the two
        // objects and leaves out the details that follow. Without that marker, find gives npos and
        // the whole message is kept, which then fails the comparison.
        got.push_back(w.pointer + " " + w.message.substr(0, w.message.find(" (test zones)")));
    }
    // Each overlapping pair is listed once. ReachesBack overlaps two boxes under Level and so
    // gives two warnings at the same pointer.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "/objects/1/children/1 '/Level/OverlapsA' overlaps '/Level/A'",
                       "/objects/2/children/0 '/Moved/ReachesBack' overlaps '/Level/A'",
                       "/objects/2/children/0 '/Moved/ReachesBack' overlaps '/Level/OverlapsA'",
                   }));
    EXPECT_TRUE(BuildScene(engine, *data, registry));

    std::ostringstream out;
    // Warnings do not change the exit code. They get lines marked "warning:" and a count at the
    // end of the summary.
    EXPECT_EQ(ValidateFiles({file}, out, registry), 0);
    EXPECT_NE(out.str().find(file + ":/objects/1/children/1: warning: '/Level/OverlapsA' "
                                    "overlaps '/Level/A' (test zones): "),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("1 file checked, 0 with faults, 0 faults, 3 warnings\n"),
              std::string::npos)
        << out.str();
}

// ---- scenes through the engine's build list ---------------------------------------------

TEST_F(SceneTest, BuildListLoadsSoundScenesAndRefusesFaultyOnesWithTheReason) {
    engine.SetBuildList(MakeBuildList(Fixtures() / "scenes", registry));
    ASSERT_EQ(engine.sceneCount(), 2);
    ASSERT_TRUE(engine.LoadSceneNow("Good"));
    ASSERT_NE(engine.Find("Player"), nullptr);

    // Capturing starts after the good scene has loaded, so the single line expected below can only
    // come from the refused load.
    LogCapture log;
    EXPECT_FALSE(engine.LoadSceneNow("Broken"));
    const auto& lines = log.Lines();
    // The faulty scene is refused before the running one is torn down: the active name and the
    // player object both survive.
    EXPECT_EQ(engine.activeSceneName(), "Good");
    EXPECT_NE(engine.Find("Player"), nullptr);  // the running scene stays
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("scene 'Broken' was not loaded: 1 fault; "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("fault_dangling_reference.json:/objects/2/components/0/fields/target: "
                            "dangling reference"),
              std::string::npos)
        << lines[0];
}

TEST_F(SceneTest, BuildListRejectsFileNamesOutsideItsFolder) {
    fs::path dir = fs::temp_directory_path() / "ds_scene_buildlist";
    fs::create_directories(dir);
    // The stream is a temporary, destroyed at the end of this statement, which closes the file and
    // flushes its text before ReadBuildList opens it.
    std::ofstream(dir / "build.json")
        << R"({"scenes": [{"name": "A", "file": "../secret.json"}, {"name": "B", "file": "b.json"},
                          {"name": "C"}]})";
    std::vector<Fault> faults;
    auto list = ReadBuildList(dir, &faults);
    // Only B is kept: A's file name leads out of the folder and C names no file. B is accepted
    // although b.json was never written, so reading the list does not open the scenes it names.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "B");
    ASSERT_EQ(faults.size(), 2u);
    // Pointers count entries as they stand in build.json, not in the filtered list. A has a bad
    // "file" value to point at, while C has none and is reported as a whole entry.
    EXPECT_EQ(faults[0].pointer, "/scenes/0/file");
    EXPECT_EQ(faults[1].pointer, "/scenes/2");
    fs::remove_all(dir);
}

TEST_F(SceneTest, ValidateReportsTheBuildListEntriesItRejects) {
    fs::path dir = fs::temp_directory_path() / "ds_scene_validate_list";
    fs::create_directories(dir);
    std::ofstream(dir / "a.json") << R"({"objects": [{"name": "A"}]})";
    std::ofstream(dir / "build.json")
        << R"({"scenes": [{"name": "A", "file": "a.json"}, {"name": "B", "file": "../x.json"},
                          {"name": "C"}]})";
    std::ostringstream out;
    EXPECT_EQ(ValidateBuildList(dir, out, registry), 1) << "a rejected entry is a fault";
    const std::string text = out.str();
    const std::string list = (dir / "build.json").string();
    EXPECT_NE(text.find(list + ":/scenes/1/file: '../x.json' is not a file name in the scenes "
                               "folder\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(list + ":/scenes/2: "), std::string::npos) << text;
    // The list counts as a checked file itself: build.json and a.json make two. Both faults, for
    // entries 1 and 2, belong to build.json, so only one file has faults.
    EXPECT_NE(text.find("2 files checked, 1 with faults, 2 faults\n"), std::string::npos) << text;
    fs::remove_all(dir);
}

TEST_F(SceneTest, FaultsShowDataTextSafelyAndCutRunawayNames) {
    const std::string longType(5000, 'P');
    auto d = CheckText(R"({"objects": [{"name": "A", "tag\u001b[2J": 1, "components": [)"
                       R"({"type": "Evil\u001b]0;title\u0007\u009b31m"}, {"type": ")" +
                       longType + R"("}]}]})");
    ASSERT_EQ(d->faults.size(), 3u) << Faults(*d);
    for (const Fault& f : d->faults) {
        const std::string line = FormatFault(f);
        SCOPED_TRACE(line.substr(0, 200));
        // The type has to be unsigned: where plain char is signed, the bytes of UTF-8 text above
        // 0x7f would be negative and fail the comparison.
        for (unsigned char c : line)
            EXPECT_GE(c, 0x20) << "no control character reaches the terminal";
        // U+009B is the two bytes C2 9B in UTF-8, both above 0x20, so the loop above cannot catch
        // it and it needs a check of its own.
        EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << "nor a C1 control";
        EXPECT_LT(line.size(), 1400u);
    }
    const std::string all = Faults(*d);
    EXPECT_NE(all.find("tag\\x1b[2J"), std::string::npos) << all;
    // Control characters are shown byte by byte as \x and two hex digits, so the reader still sees
    // what the data held.
    EXPECT_NE(all.find("Evil\\x1b]0;title\\x07\\xc2\\x9b31m"), std::string::npos) << all;
    EXPECT_NE(all.find("\u2026[+"), std::string::npos) << "the long name is cut, visibly";
}

// ---- hostile input ------------------------------------------------------------------------

TEST_F(SceneTest, DeepAndLargeInputIsBoundedAndNeverCrashes) {
    // Deep JSON arrays: the parser copes; it is simply not a scene.
    std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
    // Brackets nested 100000 deep are valid JSON, so the one fault concerns the shape of the scene
    // and not the syntax.
    EXPECT_EQ(CheckText(deepArrays)->faults.size(), 1u);

    // Objects nested beyond the limit: one fault, no recursion past it.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += R"({"name": "n", "children": [)";
    deep += R"({"name": "leaf"})";
    for (int i = 0; i < 5000; ++i) deep += "]}";
    auto d = CheckText(R"({"objects": [)" + deep + "]}");
    // 5000 levels against a limit of 64 must give one fault, not one for each level past the
    // limit.
    ASSERT_EQ(d->faults.size(), 1u) << Faults(*d);
    EXPECT_NE(d->faults[0].message.find("nest deeper than 64"), std::string::npos);

    // Many objects and a long list load fine.
    json big = {{"objects", json::array()}};
    json levels = json::array();
    for (int i = 0; i < 20000; ++i) big["objects"].push_back({{"name", "o" + std::to_string(i)}});
    for (int i = 0; i < 10000; ++i) levels.push_back("/o" + std::to_string(i));
    // The outer braces make a one-element array holding the component object. Target, levels and
    // four perCar entries are all given because Probe requires them, and otherwise the scene would
    // not be free of faults.
    big["objects"][0]["components"] = {
        {{"type", "Probe"},
         {"fields", {{"target", "/o1"}, {"levels", levels}, {"perCar", {1, 2, 3, 4}}}}}};
    auto b = CheckText(big.dump());
    ASSERT_TRUE(b->faults.empty()) << Faults(*b);
    ASSERT_TRUE(BuildScene(engine, *b, registry));
    EXPECT_EQ(engine.Find("o0")->GetComponent<Probe>()->levels.size(), 10000u);
}

TEST_F(SceneTest, TextThatIsNotJsonIsOneFault) {
    // In order: no text, an object cut short, a number beyond the range of a double, a byte that
    // is not valid UTF-8, and text after the end of the document.
    const char* cases[] = {"", "{", R"({"objects": [], "x": 1e999})", "{\"objects\": [\"\xff\"]}",
                           R"({"objects": []} trailing)"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto d = CheckText(text);
        ASSERT_EQ(d->faults.size(), 1u) << Faults(*d);
        // With a start position of 0, rfind can match only at the beginning, so this tests for a
        // prefix.
        EXPECT_EQ(d->faults[0].message.rfind("not valid JSON: ", 0), 0u) << d->faults[0].message;
    }
}

TEST_F(SceneTest, OddValuesAreFaultsNotCrashes) {
    // All of these are valid JSON with wrong shapes, types or ranges: 99999999999 does not fit a
    // 32-bit int, 1e300 does not fit a float, and "/a/../../x" climbs above the root. At least one
    // fault is required for each, not a fixed number, since several hold more than one mistake.
    const char* cases[] = {
        R"([])",
        R"({"objects": {}})",
        R"({"objects": [1, "x", null]})",
        R"({"objects": [{"name": 3, "layer": 99, "active": "yes", "transform": {"position": [1, 2]}}]})",
        R"({"objects": [{"name": "a", "components": [{"type": "Probe", "fields": {"count": 1e300,
            "speed": 1e300, "target": 5, "levels": "all", "onHit": {"target": "/a", "op": 7}}}]}]})",
        R"({"objects": [{"name": "a", "components": [{"type": "Probe", "fields": {"count": 99999999999,
            "target": "/a/../../x", "receiver": {"object": "/a", "component": 1}}}]}]})",
        R"({"objects": [{"prefab": "../../etc/passwd"}, {"prefab": 4}]})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        auto d = CheckText(text);
        EXPECT_FALSE(d->faults.empty());
        EXPECT_FALSE(BuildScene(engine, *d, registry));
    }
}

}  // namespace
}  // namespace ds::test

namespace ds::test {
namespace {

// ---- buttons and sliders as data, the shipped content -----------------------------------

struct WidgetSceneTest : SceneTest {
    // The base constructor has already registered the probes, so widget scenes can bind buttons
    // and sliders to a Receiver.
    WidgetSceneTest() { RegisterPlatformComponents(registry); }
};

TEST_F(WidgetSceneTest, ButtonAndSliderBindingsComeFromTheSceneFile) {
    auto data = Check("widgets");
    ASSERT_TRUE(BuildScene(engine, *data, registry)) << Faults(*data);
    auto* r = engine.Find("Target")->GetComponent<Receiver>();
    EXPECT_TRUE(PressButton(engine, "HitButton"));
    EXPECT_EQ(r->hits, 1);
    // One press runs both of the button's bindings, Hit and Say. The locked button then returns
    // false and leaves the hit count at 1.
    EXPECT_EQ(r->said, "pressed");
    EXPECT_FALSE(PressButton(engine, "LockedButton"));
    EXPECT_EQ(r->hits, 1);
    // The slider hands its new value to an operation bound without an argument.
    EXPECT_TRUE(SetSlider(engine, "SpeedSlider", 0.75f));
    EXPECT_FLOAT_EQ(r->speed, 0.75f);
}

// The UI's data: every UI object is placed, its rectangle and its text style are sound.
TEST_F(WidgetSceneTest, UiFaultsNameTheObjectOrFieldThatIsWrong) {
    // Expected faults are listed in the order they are reported, because the loop below pairs them
    // by index. The rect fixture puts a different mistake on each of four children, and all four
    // must be reported in one pass.
    const struct {
        const char* fixture;
        std::vector<std::pair<std::string, std::string>> faults;  // pointer, part of the message
    } cases[] = {
        {"unplaced",
         {{"/objects/1/children/1",
           "'/Canvas/PlayButton' is a UI object without a RectTransform: it has no place"}}},
        {"rect",
         {{"/objects/0/children/0/components/0/fields/anchorMax",
           "RectTransform.anchorMax: [1.5, 1] is outside 0..1"},
          {"/objects/0/children/1/components/0/fields/anchorMax",
           "RectTransform.anchorMax: [0.2, 0.5] is below anchorMin [0.8, 0.5]"},
          {"/objects/0/children/2/components/0/fields/size",
           "RectTransform.size: [-120, 120] is negative"},
          {"/objects/0/children/3/components/0/fields/pivot",
           "RectTransform.pivot: needs two finite numbers"}}},
        {"text_style",
         {{"/objects/0/children/0/components/1/fields/alignment",
           "Text.alignment: alignment 'Centre' is none of UpperLeft"},
          {"/objects/0/children/1/components/1/fields/fontSize",
           "Text.fontSize: fontSize 0 is outside 1..400"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto data = Check(std::string("fault_ui_") + c.fixture);
        ASSERT_EQ(data->faults.size(), c.faults.size()) << Faults(*data);
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(data->faults[i].pointer, c.faults[i].first);
            EXPECT_NE(data->faults[i].message.find(c.faults[i].second), std::string::npos)
                << data->faults[i].message;
        }
        EXPECT_FALSE(BuildScene(engine, *data, registry));
    }
}

// Every stand-in can be checked as a detached instance and placed with its defaults.
TEST(PlatformComponents, EachChecksAndBuildsWithItsDefaults) {
    // Uses its own registry rather than the SceneTest fixture, whose probes would otherwise appear
    // among the names.
    ComponentRegistry registry;
    RegisterPlatformComponents(registry);
    std::vector<std::string> names = registry.Names();
    // Keeps the loop below from passing without checking anything if registration stopped adding
    // types.
    EXPECT_GE(names.size(), 15u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LogCapture quiet;
        // For a type T this gives {"objects": [{"name": "o", "components": [{"type": "T"}]}]}; the
        // extra pairs of braces are what make the one-element arrays.
        json scene = {{"objects", {{{"name", "o"}, {"components", {{{"type", name}}}}}}}};
        auto d = ParseScene(scene.dump(), "inline.json");
        ValidateScene(*d, registry);
        if (!d->faults.empty()) {
            // Only a required field may be missing; anything else would be a fault in the
            // stand-in's own field declarations.
            for (const Fault& f : d->faults)
                EXPECT_NE(f.message.find("is not set"), std::string::npos) << FormatFault(f);
            // A type with an unset required field cannot be built from its defaults, so its check
            // ends here.
            continue;
        }
        // A new engine for each type keeps objects of the types checked earlier out of this build
        // and step.
        Engine e;
        ASSERT_TRUE(BuildScene(e, *d, registry));
        e.Step(kFrame);
        EXPECT_NE(e.Find("o"), nullptr);
    }
}

// The game's components are registered by the app; here the shipped files are checked for
// everything but their component types: the build list, JSON, tree, prefabs.
TEST(ShippedScenes, BuildListNamesTheFourScenesAndTheirFilesAreWellFormed) {
    fs::path dir = fs::path(DS_SOURCE_DIR) / "content/scenes";
    std::vector<Fault> faults;
    std::vector<BuildListEntry> list = ReadBuildList(dir, &faults);
    EXPECT_TRUE(faults.empty());
    std::vector<std::string> names;
    for (const BuildListEntry& e : list) {
        names.push_back(e.name);
        auto data = ReadSceneFile(e.file, PrefabsNextTo(e.file));
        std::string why;
        for (const Fault& f : data->faults) why += FormatFault(f) + "\n";
        EXPECT_TRUE(data->faults.empty()) << why;
        // A file with an empty object list could pass the fault check above, so it is ruled out
        // separately.
        EXPECT_FALSE(data->roots.empty()) << e.name;
    }
    // The comparison covers the order of the build list as well as its names.
    EXPECT_EQ(names, (std::vector<std::string>{"boot", "Mainmenu", "GamePlay", "ParkingGamePlay"}));
}

}  // namespace
}  // namespace ds::test

namespace ds::test {
namespace {

// The example in docs/scene-format.md is a sound scene: its three files load as written.
TEST_F(WidgetSceneTest, FormatDocumentExampleLoads) {
    auto doc = ReadTextFile(fs::path(DS_SOURCE_DIR) / "docs/scene-format.md");
    ASSERT_TRUE(doc);
    std::vector<std::string> blocks;
    for (std::size_t at = 0; (at = doc->find("```json\n", at)) != std::string::npos;) {
        // Skips the opening fence, which is eight characters including its line break, so the
        // block starts at the first character of the JSON.
        at += 8;
        std::size_t end = doc->find("```", at);
        blocks.push_back(doc->substr(at, end - at));
        at = end + 3;
    }
    // The first three JSON blocks are used by position: build list, prefab, scene. Moving them in
    // the document, or putting another JSON block before them, breaks this test.
    ASSERT_GE(blocks.size(), 3u);
    fs::path root = fs::temp_directory_path() / "ds_scene_doc_example";
    // Clears whatever an earlier run may have left, so that only the files written below are
    // loaded.
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    fs::create_directories(root / "prefabs");
    // These file names have to agree with the ones the example uses, since the build list finds
    // the scene by its file name and the scene finds the prefab by its name. Prefabs go in a
    // folder beside scenes.
    std::ofstream(root / "scenes/build.json") << blocks[0];
    std::ofstream(root / "prefabs/stopzone.json") << blocks[1];
    std::ofstream(root / "scenes/demo.json") << blocks[2];

    engine.SetBuildList(MakeBuildList(root / "scenes", registry));
    LogCapture log;
    ASSERT_TRUE(engine.LoadSceneNow("Demo")) << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_FALSE(engine.Find("Zones")->Find("Stop2/Frame/Marker")->activeSelf());
    EXPECT_TRUE(SetSlider(engine, "MusicVolume", 0.8f));
    // The example binds one slider to the other: moving MusicVolume to 0.8 has to show up as the
    // value of SoundVolume.
    EXPECT_FLOAT_EQ(engine.FindAny("SoundVolume")->GetComponent<Slider>()->value(), 0.8f);
    fs::remove_all(root);
}

}  // namespace
}  // namespace ds::test
