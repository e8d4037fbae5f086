/*
 * Drives level selection for both modes through one shared base: stored unlock keys decide which
 * buttons open, and the chosen number goes into the mode's statics. A rewarded unlock passes
 * through three calls: showRewardedAd stores the entry number, the subclass asks for its ad, and
 * UnlockByAd later writes the key and rereads them all. Start claims the panel and its reward
 * route before anything else.
 */
#include "menus/level.h"

#include "ads/adsmanager.h"
#include "ads/rewards.h"
#include "core/engine.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "platform/widgets/ui.h"
#include "scene/validate.h"

namespace ds {

void LevelPanel::Start() {
    Claim();
    engine().SetTimeScale(1);
    CheckLock();
}

void LevelPanel::Fields(FieldVisitor& v) {
    Field(v, "LevelButtonDS", LevelButtonDS, kRequired);
    Field(v, "loading", loading, kRequired);
}

void LevelPanel::Operations(OperationTable& t) {
    t.Add("CheckLock", &LevelPanel::CheckLock);
    t.Add("SelectlevelHFA", &LevelPanel::SelectlevelHFA);
    t.Add("showRewardedAd", &LevelPanel::showRewardedAd);
    t.Add("UnlockByAd", &LevelPanel::UnlockByAd);
}

void LevelPanel::Validate(ValidationContext& ctx) const {
    for (ObjectView entry : ctx.Refs("LevelButtonDS")) {
        ctx.RequireComponent(entry, "Button", "a level button");
        ctx.RequireChild(entry, {0}, "the lock marker");
    }
}

void LevelPanel::CheckLock() {
    const Prefs& p = engine().prefs();
    for (std::size_t i = 0; i < LevelButtonDS.size(); ++i) {
        // A missing key reads as 0 and leaves the entry as the scene built it.
        if (p.GetInt(UnlockKey(static_cast<int>(i)), 0) != 1) continue;
        GameObject* entry = LevelButtonDS[i].get();
        if (!entry) continue;
        if (GameObject* lock = entry->ChildAt({0})) lock->SetActive(false);
        if (Button* b = entry->GetComponent<Button>()) b->SetInteractable(true);
    }
}

void LevelPanel::SelectlevelHFA(int Level) {
    Levelno_() = Level;
    SetActive(loading, true);
}

void LevelPanel::showRewardedAd(int number) {
    if (!engine().device().internetReachable) return;
    // Stored before the ad is asked for, since UnlockByAd takes no number: with 2 here, it writes
    // the key of 2 and CheckLock opens LevelButtonDS[2].
    RewardNo_() = number;
    AskForRewardedAd();
}

// A number at or past the end of the list still writes its key; CheckLock opens nothing then.
void LevelPanel::UnlockByAd() {
    SaveReward(engine().prefs());
    CheckLock();
}

// ---- the two modes -------------------------------------------------------------------------

void Level::AskForRewardedAd() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->ShowAdmobRewardedVideoAd();
}

void Level1::AskForRewardedAd() {
    if (AdsManager* ads = AdsManager::instance.get()) ads->FOR_LEVELS_VIDEOADD1();
}

}  // namespace ds
