#include <gtest/gtest.h>

#include "core/keys.h"
#include "core/prefs.h"

namespace ds {
namespace {

TEST(Keys, NumberedKeysAppendPlainDecimal) {
    EXPECT_EQ(keys::LevelAd(3), "levelad_3");
    EXPECT_EQ(keys::LevelAd(0), "levelad_0");
    EXPECT_EQ(keys::LevelAd(10), "levelad_10");
    EXPECT_EQ(keys::ParkingLevel(9), "level9");
    EXPECT_EQ(keys::Mode(1), "mode1");
    EXPECT_EQ(keys::Car(6), "car6");
}

TEST(Keys, AFirstRunReadsEveryDefault) {
    auto prefs = Prefs::InMemory();
    EXPECT_EQ(prefs->GetInt(keys::TotalScore), 0);
    EXPECT_EQ(prefs->GetInt(keys::Car(1)), 0);
    EXPECT_EQ(prefs->GetInt(keys::Tym), 0);
    EXPECT_EQ(prefs->GetFloat(keys::Music), 0.0f);
    EXPECT_EQ(prefs->GetString(keys::Name, keys::NameDefault), " ");
    EXPECT_EQ(prefs->GetString(keys::Age, keys::AgeDefault), "0");
    // The typed-text effect reads the float "Music" as an int: it gets the int default.
    prefs->SetFloat(keys::Music, 0.75f);
    EXPECT_EQ(prefs->GetInt(keys::Music, 0), 0);
    // Banked points are not clamped.
    prefs->SetInt(keys::TotalScore, -40);
    EXPECT_EQ(prefs->GetInt(keys::TotalScore), -40);
}

}  // namespace
}  // namespace ds
