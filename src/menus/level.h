// The two level-selection panels: driving-test (Level) and parking (Level1). They are the
// same panel twice and differ only in their unlock key and the rewarded ad they ask for.
//
// Entry i of LevelButtonDS opens when the unlock key of number i holds 1; its child 0 is the
// lock marker. The scene places the button of level i + 1 at entry i, so completing a level
// opens the following one; the first level's button sits outside the list, built open.
// Their statics (Levelno, levelNoForReward) are in core/statics.h.
#pragma once

#include <string>
#include <vector>

#include "ads/rewards.h"
#include "core/component.h"
#include "core/keys.h"
#include "core/prefs.h"
#include "core/ref.h"
#include "core/singleton.h"
#include "core/statics.h"

namespace ds {

class LevelPanel : public Component {
  public:
    // ---- designer-set ---------------------------------------------------------------------
    std::vector<Ref<GameObject>> LevelButtonDS;  // each with a Button; child 0 the lock marker
    Ref<GameObject> loading;                     // the mode's loading screen

    /// Becomes the live panel of its mode, sets its reward route, and runs CheckLock.
    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    /// Opens every entry whose unlock key holds 1; never locks one.
    void CheckLock();
    /// Chooses level `Level` for play and shows the loading screen.
    void SelectlevelHFA(int Level);
    /// Asks for the rewarded ad that unlocks entry `number`; only while the device is online.
    void showRewardedAd(int number);
    /// The reward of the rewarded ad: opens entry levelNoForReward.
    virtual void UnlockByAd();

  protected:
    virtual std::string UnlockKey(int n) const = 0;
    /// Writes the unlock key of levelNoForReward: the reward's saved effect.
    virtual void SaveReward(Prefs& p) const = 0;
    virtual int& Levelno_() = 0;
    virtual int& RewardNo_() = 0;
    virtual void Claim() = 0;
    virtual void AskForRewardedAd() = 0;
};

/// One mode's panel: `Self` is its class, `Statics` its statics (Levelno, levelNoForReward),
/// `kRoute` the reward route it sets and `kUnlockKey` the key that opens entry n.
template <class Self, class Statics, RewardRoute kRoute, std::string (*kUnlockKey)(int)>
class ModeLevelPanel : public LevelPanel, public Statics {
  public:
    /// The live selection screen of the mode, or nullptr.
    static inline SceneSingleton<Self> instance;

    /// The reward's saved effect, with or without a live screen: the unlock key of
    /// levelNoForReward holds 1.
    static void SaveRewardUnlock(Prefs& p) { p.SetInt(kUnlockKey(Statics::levelNoForReward), 1); }

  protected:
    std::string UnlockKey(int n) const override { return kUnlockKey(n); }
    void SaveReward(Prefs& p) const override { SaveRewardUnlock(p); }
    int& Levelno_() override { return Statics::Levelno; }
    int& RewardNo_() override { return Statics::levelNoForReward; }
    void Claim() override {
        Self* self = static_cast<Self*>(this);
        instance.Claim(self);
        SetRewardRoute<Self>(engine(), kRoute, instance, &Self::UnlockByAd, &SaveRewardUnlock);
    }
};

/// The driving-test levels.
class Level : public ModeLevelPanel<Level, LevelStatics, RewardRoute::Level, keys::LevelAd> {
  public:
    DS_COMPONENT(Level)

  protected:
    void AskForRewardedAd() override;
};

/// The parking levels.
class Level1
    : public ModeLevelPanel<Level1, Level1Statics, RewardRoute::Level1, keys::ParkingLevel> {
  public:
    DS_COMPONENT(Level1)

  protected:
    void AskForRewardedAd() override;
};

}  // namespace ds
