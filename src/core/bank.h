// The player's banked points, "TotalScore": every writer that adds or takes points goes
// through BankPoints, so the saved total stays inside the store's int whatever is added.
#pragma once

namespace ds {

class Prefs;

/// Adds `points` (negative to take) to the saved "TotalScore", held inside int's range, and
/// returns the total the store holds afterwards.
int BankPoints(Prefs& prefs, long long points);

}  // namespace ds
