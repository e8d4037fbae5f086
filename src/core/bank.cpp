#include "core/bank.h"

#include <algorithm>
#include <limits>

#include "core/keys.h"
#include "core/prefs.h"

namespace ds {

int BankPoints(Prefs& prefs, long long points) {
    constexpr long long lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // Clamp the amount first: the sum of an int and a held amount cannot overflow long long.
    const long long sum = prefs.GetInt(keys::TotalScore) + std::clamp(points, 2 * lo, 2 * hi);
    prefs.SetInt(keys::TotalScore, static_cast<int>(std::clamp(sum, lo, hi)));
    return prefs.GetInt(keys::TotalScore);
}

}  // namespace ds
