// The profile panel: restoring, avatar and flag choice, name and age as typed, the card.
#include "menus/profile.h"
#include "menus_fixture.h"
#include "platform/widgets/tween.h"

namespace ds::test {
namespace {

// Builds a profile panel by hand and checks what it restores, what a choice saves and highlights,
// and what the card shows. ProfileWorld fills an inactive panel with avatars, flags and fields,
// and Open activates it, so saved choices must be written to the preferences before Open. The
// tests then call the panel's operations, by button name or with the button itself. They read the
// outcome from the preferences, the log and the helpers that turn the state of the objects into
// plain lists.
struct ProfileWorld : MenuWorld {
    // The counts differ, so index 3 is a valid avatar but lies past the end of the flags.
    static constexpr int kAvatars = 4, kFlags = 3;
    // Must stay above p, whose initialiser uses it, as members are initialised in the order of
    // declaration. It is inactive so that the constructor can fill every list before the panel
    // comes to life.
    GameObject& panel = Obj("ProfilePnl", nullptr, false);
    Profile& p = panel.AddComponent<Profile>();
    ProfileWorld() {
        for (int i = 0; i < kAvatars; ++i) {
            GameObject& a = Obj("Avatar" + std::to_string(i), &panel);
            a.AddComponent<Button>();
            p.Avatars.push_back(&a);
            // Selectors are created active. A test that finds just {0} after Open therefore also
            // proves that the panel switched the other three off.
            p.Avaters_selectors.push_back(&Obj("Selector" + std::to_string(i), &a));
            // Card pictures start switched off, so one that is found on was switched on by the
            // panel.
            p.AvatarShow_img.push_back(
                &Obj("AvatarShow" + std::to_string(i), &panel, false).AddComponent<Image>());
        }
        for (int i = 0; i < kFlags; ++i) {
            GameObject& f = Obj("Flag" + std::to_string(i), &panel);
            f.AddComponent<Button>();
            f.AddComponent<Image>();
            p.Flags.push_back(&f);
            p.FlagShow_img.push_back(
                &Obj("FlagShow" + std::to_string(i), &panel, false).AddComponent<Image>());
        }
        p.Save = &Obj("Save", &panel, false).AddComponent<Button>();
        p.Nametext = &Obj("Name", &panel).AddComponent<InputField>();
        p.Agetext = &Obj("Age", &panel).AddComponent<InputField>();
        p.Name_of_Player = &Obj("NameCard", &panel).AddComponent<Text>();
        p.Age_of_Player = &Obj("AgeCard", &panel).AddComponent<Text>();
    }
    // The frame after the activation lets the panel's start-up work happen before a test looks at
    // it.
    void Open() {
        panel.SetActive(true);
        Frames(1);
    }
    // Returns every selected index, not just the first, so that two selectors left on at once fail
    // the comparison. It asks for the object's own state, whatever its parents are.
    std::vector<int> Selected() const {
        std::vector<int> on;
        for (int i = 0; i < kAvatars; ++i)
            if (p.Avaters_selectors[static_cast<std::size_t>(i)]->activeSelf()) on.push_back(i);
        return on;
    }
    std::vector<int> Shown(const std::vector<Ref<Image>>& card) const {
        std::vector<int> on;
        for (std::size_t i = 0; i < card.size(); ++i)
            if (card[i]->gameObject().activeSelf()) on.push_back(static_cast<int>(i));
        return on;
    }
    /// Flag colours (1 white, 0 grey) and scales once the highlight tweens have run.
    std::vector<float> FlagScales() {
        // Two frames beyond the tween's length make sure its last step has been applied. This
        // moves the world's time on, so anything to be seen before the tweens end must be read
        // first.
        RunUntil(engine.time() + Profile::kFlagTweenSeconds + 2 * kFrame);
        std::vector<float> s;
        for (const Ref<GameObject>& f : p.Flags) s.push_back(f->transform().localScale().x);
        return s;
    }
    // One channel is enough, since a grey has equal red, green and blue. Nothing is awaited here:
    // the tint is already in place one frame after Open, while the scales need the tween to run.
    std::vector<float> FlagGreys() const {
        std::vector<float> c;
        for (const Ref<GameObject>& f : p.Flags) c.push_back(f->GetComponent<Image>()->color().r);
        return c;
    }
};

TEST(Profile, AFreshInstallShowsTheDefaults) {
    ProfileWorld w;
    w.Open();
    EXPECT_EQ(Profile::instance, &w.p);
    EXPECT_EQ(w.Selected(), (std::vector<int>{0}));
    EXPECT_EQ(w.FlagGreys(), (std::vector<float>{1, 0.33f, 0.33f}));
    EXPECT_EQ(w.FlagScales(), (std::vector<float>{1, 0.8f, 0.8f}));
    EXPECT_EQ(w.p.Nametext->text(), " ");
    EXPECT_EQ(w.p.Agetext->text(), "0");
}

struct RestoreCase {
    const char* name;
    int avatar, flag;  // saved
    int shownAvatar, shownFlag;
    DS_CASE_NAMED(RestoreCase)
};

class ProfileRestore : public ::testing::TestWithParam<RestoreCase> {};

// Each index is checked against its own list: avatar 9 of 4 falls back to 0 while flag 2 stays,
// and flag -1 falls back to 0 while avatar 3, the last one, stays.
TEST_P(ProfileRestore, ShowsTheSavedChoiceOrTheFirstWhenTheListsNoLongerReachIt) {
    ProfileWorld w;
    // Saved before Open, because the panel takes its choices from the preferences when it comes
    // up.
    w.prefs.SetInt(keys::Avatar, GetParam().avatar);
    w.prefs.SetInt(keys::Flag, GetParam().flag);
    w.prefs.SetString(keys::Name, "Ann");
    w.Open();
    EXPECT_EQ(w.Selected(), (std::vector<int>{GetParam().shownAvatar}));
    EXPECT_EQ(w.p.selectedFlagIndex, GetParam().shownFlag);
    EXPECT_FLOAT_EQ(w.FlagGreys()[static_cast<std::size_t>(GetParam().shownFlag)], 1);
    EXPECT_EQ(w.p.Nametext->text(), "Ann");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRestore,
                         ::testing::Values(RestoreCase{"Saved", 2, 1, 2, 1},
                                           RestoreCase{"AvatarPastTheEnd", 9, 2, 0, 2},
                                           RestoreCase{"FlagNegative", 3, -1, 3, 0}),
                         kCaseName);

struct ChoiceCase {
    const char* name;
    const char* button;  // the clicked button's object
    bool avatar;         // avatar or flag operation
    int saved;           // the key afterwards (-1: not written)
    bool saveShown;
    DS_CASE_NAMED(ChoiceCase)
};

class ProfileChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ProfileChoice, SavesAtOnceAndShowsSaveOnlyForAnIndexOtherThanZero) {
    ProfileWorld w;
    w.Open();
    const std::string_view key = GetParam().avatar ? keys::Avatar : keys::Flag;
    // Drops what opening the panel logged, so the counts below belong to this choice alone.
    w.log.Clear();
    // The call succeeds for the two unknown names as well, so true means that the operation ran,
    // not that something was chosen.
    ASSERT_TRUE(w.p.CallOperation(GetParam().avatar ? "SaveAvatar" : "SaveFlags",
                                  std::string(GetParam().button)));
    // A key that was never written becomes -1, which keeps it apart from a saved index 0.
    EXPECT_EQ(w.prefs.HasKey(key) ? w.prefs.GetInt(key) : -1, GetParam().saved);
    EXPECT_EQ(w.p.Save->gameObject().activeSelf(), GetParam().saveShown);
    if (GetParam().saved < 0) {
        EXPECT_EQ(w.Selected(), (std::vector<int>{0})) << "nothing changes";
        EXPECT_TRUE(w.log.Contains("nothing changes"));
    } else if (GetParam().avatar) {
        EXPECT_EQ(w.Selected(), (std::vector<int>{GetParam().saved}));
        EXPECT_EQ(w.LogCount(std::to_string(GetParam().saved)), 1) << "the index is logged";
    } else {
        EXPECT_FLOAT_EQ(w.FlagGreys()[static_cast<std::size_t>(GetParam().saved)], 1);
        EXPECT_EQ(w.LogCount(std::to_string(GetParam().saved)), 0) << "flags log nothing";
    }
}

// The last two cases name real buttons: Flag1 is in the other list and Save is in neither, so a
// button's existence is not enough to make it a choice.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileChoice,
                         ::testing::Values(ChoiceCase{"Avatar0", "Avatar0", true, 0, false},
                                           ChoiceCase{"Avatar2", "Avatar2", true, 2, true},
                                           ChoiceCase{"Flag0", "Flag0", false, 0, false},
                                           ChoiceCase{"Flag2", "Flag2", false, 2, true},
                                           ChoiceCase{"NotAnAvatar", "Flag1", true, -1, false},
                                           ChoiceCase{"NotAFlag", "Save", false, -1, false}),
                         kCaseName);

TEST(Profile, AButtonPassedDirectlyIsFoundByItselfAndAStrangerChangesNothing) {
    ProfileWorld w;
    w.Open();
    w.p.SaveAvatar(w.p.Avatars[3]->GetComponent<Button>());
    EXPECT_EQ(w.p.selectedAvatarIndex, 3);
    // This avatar has the same position in its list as flag 1 has among the flags. A search by
    // position instead of by the button itself would select flag 1 and write the key.
    w.p.SaveFlags(w.p.Avatars[1]->GetComponent<Button>());
    EXPECT_EQ(w.p.selectedFlagIndex, 0);
    EXPECT_FALSE(w.prefs.HasKey(keys::Flag));
}

TEST(Profile, ChoosingAFlagTwiceRestartsItsHighlightWithTheSameSizes) {
    ProfileWorld w;
    w.Open();
    w.p.CallOperation("SaveFlags", std::string("Flag1"));
    // Lets the first highlight get under way. If the second one took its sizes from the scale of
    // that moment, the flag could end at something other than 1.
    w.Frames(5);
    w.p.CallOperation("SaveFlags", std::string("Flag1"));
    EXPECT_GT(Tween::Count(*w.p.Flags[1]), 0);
    EXPECT_EQ(w.FlagScales(), (std::vector<float>{0.8f, 1, 0.8f}));
}

TEST(Profile, NameAndAgeAreStoredAsTypedAndLoggedWithoutControlCharacters) {
    ProfileWorld w;
    w.Open();
    // ESC and BEL are control characters, but the [2J between them is printable. So 7 characters
    // are stored and the 5 of Jo[2J are logged; the age loses its line ending in the log in the
    // same way.
    const std::string name = "Jo\x1b[2J\x07";
    const std::string age = "17\r\n";
    w.p.Nametext->SetText(name);
    w.p.Agetext->SetText(age);
    EXPECT_FALSE(w.prefs.HasKey(keys::Name)) << "saved only by the button";
    w.p.SaveName_andAge();
    EXPECT_EQ(w.prefs.GetString(keys::Name), name);
    EXPECT_EQ(w.prefs.GetString(keys::Age), age);
    EXPECT_EQ(w.LogCount("Player data saved: Name = Jo[2J, Age = 17"), 1);
}

TEST(Profile, TheCardOnlySwitchesPicturesOnAndShowsTheFieldsAsTheyAre) {
    ProfileWorld w;
    w.Open();
    w.p.CallOperation("SaveAvatar", std::string("Avatar1"));
    w.p.showdata();
    w.p.CallOperation("SaveAvatar", std::string("Avatar3"));
    w.p.CallOperation("SaveFlags", std::string("Flag2"));
    w.p.Nametext->SetText("Sam");  // not saved
    w.p.showdata();
    // The first showdata switched on avatar 1 and flag 0, the second avatar 3 and flag 2. Nothing
    // switches the earlier pictures off, so both pairs remain.
    EXPECT_EQ(w.Shown(w.p.AvatarShow_img), (std::vector<int>{1, 3}));
    EXPECT_EQ(w.Shown(w.p.FlagShow_img), (std::vector<int>{0, 2}));
    // The card copies the input field, not the preference: Sam was never saved.
    EXPECT_EQ(w.p.Name_of_Player->text(), "Sam");
    EXPECT_EQ(w.p.Age_of_Player->text(), "0");
}

}  // namespace
}  // namespace ds::test
