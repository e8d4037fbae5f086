/*
 * Runs the profile panel: restores the saved avatar, flag, name and age, then takes new choices
 * and saves them. A choice arrives as a button or as an object name; both routes turn it into a
 * list index, let Chosen reject -1, and meet in ChooseAvatar or ChooseFlag, which update the
 * display, the selected index and the prefs. That index addresses the choice lists, the avatar
 * markers and the card pictures alike, so Validate demands matching lengths. Name and age are
 * written only by SaveName_andAge, while showdata fills the card from the input fields.
 */
#include "menus/profile.h"

#include <algorithm>
#include <set>

#include "core/engine.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/prefs.h"
#include "platform/widgets/tween.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

namespace {

int IndexOf(const std::vector<Ref<GameObject>>& list, const GameObject* o) {
    // Without this test a null object would match the first unset entry, whose pointer is null
    // too.
    if (!o) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == o) return static_cast<int>(i);
    return -1;
}

// Compares names instead of pointers and skips unset entries. The first match wins, so a second
// object with the same name could not be chosen; Validate reports such duplicates.
int IndexNamed(const std::vector<Ref<GameObject>>& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (GameObject* o = list[i].get(); o && o->name() == name) return static_cast<int>(i);
    return -1;
}

// An index of -1 (no such entry) changes nothing, and says so.
bool Chosen(int index, std::string_view who, std::string_view list) {
    if (index >= 0) return true;
    Log::Warn("Profile: {} is not one of the {}; nothing changes", who, list);
    return false;
}

std::string Quoted(const std::string& name) {
    return "'" + StripControlChars(name) + "'";
}

bool InRange(int i, std::size_t n) {
    // The sign is tested before the cast, so a negative index is not converted to a huge unsigned
    // one. With 4 entries, 0 to 3 pass while -1 and 4 fail.
    return i >= 0 && static_cast<std::size_t>(i) < n;
}

// A saved index the lists no longer reach shows the first entry.
int Restored(int saved, std::size_t n, std::string_view what) {
    if (InRange(saved, n)) return saved;
    Log::Warn("Profile: saved {} {} is outside its {} entries; showing the first", what, saved, n);
    // Only the returned index changes here, not the prefs: a saved 5 with 4 avatars shows avatar 0
    // and stays saved as 5 until another choice is made.
    return 0;
}

}  // namespace

void Profile::Start() {
    instance.Claim(this);
    const Prefs& p = engine().prefs();
    // The range check comes before the index is stored or shown, so the selector here and the card
    // later work with an entry the list has, provided it is not empty.
    selectedAvatarIndex = Restored(p.GetInt(keys::Avatar, 0), Avatars.size(), "avatar");
    ToggleSelector(selectedAvatarIndex);
    selectedFlagIndex = Restored(p.GetInt(keys::Flag, 0), Flags.size(), "flag");
    Flagtogleslector(selectedFlagIndex);
    if (Nametext) Nametext->SetText(p.GetString(keys::Name, keys::NameDefault));
    if (Agetext) Agetext->SetText(p.GetString(keys::Age, keys::AgeDefault));
}

void Profile::Fields(FieldVisitor& v) {
    Field(v, "Avatars", Avatars, kRequired);
    Field(v, "Avaters_selectors", Avaters_selectors, kRequired);
    Field(v, "Flags", Flags, kRequired);
    Field(v, "selectedAvatarIndex", selectedAvatarIndex);
    Field(v, "selectedFlagIndex", selectedFlagIndex);
    Field(v, "Save", Save, kRequired);
    Field(v, "Nametext", Nametext, kRequired);
    Field(v, "Agetext", Agetext, kRequired);
    Field(v, "AvatarShow_img", AvatarShow_img, kRequired);
    Field(v, "FlagShow_img", FlagShow_img, kRequired);
    Field(v, "Name_of_Player", Name_of_Player, kRequired);
    Field(v, "Age_of_Player", Age_of_Player, kRequired);
}

void Profile::Operations(OperationTable& t) {
    // The operation names differ from the methods behind them: SaveAvatar and SaveFlags reach the
    // variants that take an object name, not the ones that take a Button.
    t.Add("SaveAvatar", &Profile::SaveAvatarNamed);
    t.Add("SaveFlags", &Profile::SaveFlagsNamed);
    t.Add("SaveName_andAge", &Profile::SaveName_andAge);
    t.Add("showdata", &Profile::showdata);
}

// The lists are indexed together by the avatar and flag numbers, so they must match in length.
void Profile::Validate(ValidationContext& ctx) const {
    // Reports a list whose length differs from the one it is paired with. With 4 avatars and 3
    // markers the text reads: has 3 entries; it needs one per entry of 'Avatars' (4).
    auto sameLength = [&](std::string_view field, std::size_t have, std::string_view of,
                          std::size_t want) {
        if (have != want)
            ctx.FieldFault(field, fmt::format("has {} entries; it needs one per entry of '{}' ({})",
                                              have, of, want));
    };
    sameLength("Avaters_selectors", Avaters_selectors.size(), "Avatars", Avatars.size());
    sameLength("AvatarShow_img", AvatarShow_img.size(), "Avatars", Avatars.size());
    sameLength("FlagShow_img", FlagShow_img.size(), "Flags", Flags.size());
    if (Avatars.empty()) ctx.FieldFault("Avatars", "needs at least one avatar");
    if (Flags.empty()) ctx.FieldFault("Flags", "needs at least one flag");
    for (std::string_view list : {"Avatars", "Flags"}) {
        // The set is new for each list, so an avatar and a flag may share a name but two flags may
        // not. An entry that fails the Button check is left out of the name check.
        std::set<std::string_view> names;
        for (ObjectView o : ctx.Refs(list)) {
            if (!ctx.RequireComponent(o, "Button", "a profile choice")) continue;
            if (!names.insert(o.name()).second)
                ctx.ObjectFault(o, fmt::format("'{}' shares its name with another entry of '{}'; "
                                               "its button names itself",
                                               o.Path(), list));
        }
    }
    for (ObjectView o : ctx.Refs("Flags")) ctx.RequireComponent(o, "Image", "a flag");
}

// ---- choices ---------------------------------------------------------------------------------

void Profile::SaveAvatar(const Button* clickedButton) {
    const int index = IndexOf(Avatars, clickedButton ? &clickedButton->gameObject() : nullptr);
    if (Chosen(index, "the clicked button", "avatars")) ChooseAvatar(index);
}

void Profile::SaveFlags(const Button* clickedButton) {
    const int index = IndexOf(Flags, clickedButton ? &clickedButton->gameObject() : nullptr);
    if (Chosen(index, "the clicked button", "flags")) ChooseFlag(index);
}

void Profile::SaveAvatarNamed(const std::string& name) {
    const int index = IndexNamed(Avatars, name);
    if (Chosen(index, Quoted(name), "avatars")) ChooseAvatar(index);
}

void Profile::SaveFlagsNamed(const std::string& name) {
    const int index = IndexNamed(Flags, name);
    if (Chosen(index, Quoted(name), "flags")) ChooseFlag(index);
}

void Profile::ChooseAvatar(int index) {
    ToggleSelector(index);
    selectedAvatarIndex = index;
    Prefs& p = engine().prefs();
    p.SetInt(keys::Avatar, index);
    Log::Info("{}", index);
    // Only an index other than 0 brings up the Save button. Choosing entry 0 is still saved, but
    // leaves the button as it was, shown or hidden.
    if (p.GetInt(keys::Avatar, 0) != 0 && Save) Save->gameObject().SetActive(true);
}

void Profile::ChooseFlag(int index) {
    Flagtogleslector(index);
    selectedFlagIndex = index;
    Prefs& p = engine().prefs();
    p.SetInt(keys::Flag, index);
    if (p.GetInt(keys::Flag, 0) != 0 && Save) Save->gameObject().SetActive(true);
}

void Profile::ToggleSelector(int index) {
    // Clearing every marker first means the previous choice need not be known, which also suits
    // Start, where the scene may have left any marker on.
    for (const Ref<GameObject>& s : Avaters_selectors) SetActive(s, false);
    SetActive(At(Avaters_selectors, index), true);
}

// Every flag greys and shrinks, then the chosen one turns white and grows back: its second
// tween, started last, decides its size.
void Profile::Flagtogleslector(int index) {
    const Color grey{kFlagGrey, kFlagGrey, kFlagGrey, 1};
    for (const Ref<GameObject>& ref : Flags) {
        GameObject* f = ref.get();
        if (!f) continue;
        if (Image* img = f->GetComponent<Image>()) img->SetColor(grey);
        Tween::Scale(*f, Vec3{kFlagOffScale, kFlagOffScale, kFlagOffScale}, kFlagTweenSeconds);
    }
    GameObject* chosenFlag = At(Flags, index).get();
    if (!chosenFlag) return;
    GameObject& chosen = *chosenFlag;
    if (Image* img = chosen.GetComponent<Image>()) img->SetColor(Color::White());
    Tween::Scale(chosen, Vec3::One(), kFlagTweenSeconds);
}

// ---- name, age and the card -----------------------------------------------------------------

void Profile::SaveName_andAge() {
    const std::string age = Agetext ? Agetext->text() : std::string();
    const std::string name = Nametext ? Nametext->text() : std::string();
    Prefs& p = engine().prefs();
    p.SetString(keys::Name, name);  // as typed
    p.SetString(keys::Age, age);
    // The log reaches a terminal: typed control characters never do.
    Log::Info("Player data saved: Name = {}, Age = {}", StripControlChars(name),
              StripControlChars(age));
}

void Profile::showdata() {
    // The pictures follow the indexes held in memory and the texts follow the input fields, so a
    // name typed but not yet saved already appears on the card.
    Show(At(AvatarShow_img, selectedAvatarIndex));
    Show(At(FlagShow_img, selectedFlagIndex));
    if (Name_of_Player && Nametext) Name_of_Player->SetText(Nametext->text());
    if (Age_of_Player && Agetext) Age_of_Player->SetText(Agetext->text());
}

}  // namespace ds
