// A test starts the game as a fresh launch would: FreshLaunch puts every shared static
// (core/statics.h) back as it is when the application starts, and again when the test ends,
// pass or fail, so that nothing one test chose (a vehicle, a level, a score, a pending rule
// check) reaches the next. Everything else the game keeps belongs to an engine and goes with it.
//
//   struct LevelWorld {
//       FreshLaunch fresh;  // first, so it is reset before the world is built
//       ...
//   };
#pragma once

#include "core/statics.h"

namespace ds::test {

class FreshLaunch {
  public:
    FreshLaunch() { ResetSharedStatics(); }
    ~FreshLaunch() { ResetSharedStatics(); }
    FreshLaunch(const FreshLaunch&) = delete;
    FreshLaunch& operator=(const FreshLaunch&) = delete;
};

}  // namespace ds::test
