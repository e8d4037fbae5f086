/*
 * Checks that banking adds points to the total saved in the preferences, returns the new total and
 * stores the same value, with a fresh in-memory store for each case.
 */
#include "core/bank.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/keys.h"
#include "core/prefs.h"

namespace ds {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

TEST(BankPoints, AddsToTheSavedTotalHeldInsideIntsRange) {
    struct Case {
        int saved;
        long long points;
        int total;
    };
    // A sum outside int's range is held at the nearer end: kMax - 10 plus 50 gives kMax, and 5
    // plus the smallest long long gives kMin.
    for (const Case c :
         {Case{0, 50, 50}, Case{30, -20, 10}, Case{-40, -20, -60}, Case{kMax - 10, 50, kMax},
          Case{kMax, 1, kMax}, Case{kMin + 5, -20, kMin}, Case{kMax, -20, kMax - 20},
          Case{kMin, 3000, kMin + 3000}, Case{-5, std::numeric_limits<long long>::max(), kMax},
          Case{5, std::numeric_limits<long long>::min(), kMin}}) {
        auto prefs = Prefs::InMemory();
        prefs->SetInt(keys::TotalScore, c.saved);
        EXPECT_EQ(BankPoints(*prefs, c.points), c.total) << c.saved << " + " << c.points;
        EXPECT_EQ(prefs->GetInt(keys::TotalScore), c.total) << c.saved << " + " << c.points;
    }
}

TEST(BankPoints, AFirstBankingStartsFromZero) {
    // Nothing is saved first, so the missing key must count as 0.
    auto prefs = Prefs::InMemory();
    EXPECT_EQ(BankPoints(*prefs, -20), -20);
}

}  // namespace
}  // namespace ds
