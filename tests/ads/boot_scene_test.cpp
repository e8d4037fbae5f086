// The shipped boot scene: its manager and consent step lead to the next scene with ads.
#include "ads/register.h"
#include "ads_fixture.h"
#include "scene/loader.h"

namespace ds::test {
namespace {

// Loads the first scene of the shipped content with the platform and ads components registered,
// then runs to 4 seconds so the game moves on by itself. The AdsManager from that scene must
// survive the change and load its ads with test and fallback identifiers.
TEST(BootScene, ShippedDataBootsIntoTheNextSceneWithTestIdentifiers) {
    ComponentRegistry registry;
    RegisterPlatformComponents(registry);
    RegisterAdsComponents(registry);
    AdsWorld w;
    std::vector<SceneDef> scenes =
        MakeBuildList(std::filesystem::path(DS_SOURCE_DIR) / "content" / "scenes", registry);
    ASSERT_GE(scenes.size(), 2u);
    // Keeps the boot scene alone, so the empty scene added next cannot load ads of its own.
    scenes.resize(1);
    scenes.push_back({"Next", {}, {}});  // whatever follows the boot scene
    w.engine.SetBuildList(std::move(scenes));
    ASSERT_TRUE(w.engine.LoadSceneNow(w.engine.SceneNameAt(0)))
        << ::testing::PrintToString(w.log.Lines());

    AdsManager* m = AdsManager::instance.get();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->showAppOpenAd);
    w.RunUntil(4);
    EXPECT_EQ(w.engine.activeSceneName(), "Next");
    EXPECT_EQ(AdsManager::instance, m) << "the manager survives the scene change";
    EXPECT_EQ(m->admobBannerIds, std::vector<std::string>{AdsManager::kTestBannerId});
    EXPECT_EQ(m->admobInterstitialIds,
              std::vector<std::string>(5, AdsManager::kTestInterstitialId));
    EXPECT_EQ(w.Units("Load", "app_open"),
              std::vector<std::string>{AdsManager::kFallbackAppOpenId});
    // One load for each of the five interstitial identifiers, although they are all the same.
    EXPECT_EQ(w.Units("Load", "interstitial").size(), 5u);
    EXPECT_TRUE(w.crash.reportUncaughtExceptionsAsFatal());
    w.crash.SetReportUncaughtExceptionsAsFatal(false);
}

}  // namespace
}  // namespace ds::test
