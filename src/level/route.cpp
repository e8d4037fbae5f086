/*
 * Checks a route as it wakes and replaces bad speeds and waits in steps itself; too few steps are
 * only logged.
 */
#include "level/route.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/object.h"

namespace ds {

void LevelRoute::Awake() {
    if (steps.size() < 2)
        Log::Warn("LevelRoute on '{}': a route needs at least two steps, it has {}",
                  gameObject().Path(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        RouteStep& s = steps[i];
        // The negated test also catches NaN. A speed of 200 becomes 150 and 0 becomes 1, while NaN
        // or infinity becomes 30.
        if (!(s.speed >= 1 && s.speed <= 150)) {
            Log::Warn("LevelRoute on '{}': step {} speed {} km/h is outside 1..150",
                      gameObject().Path(), i, s.speed);
            s.speed = std::isfinite(s.speed) ? std::clamp(s.speed, 1.0f, 150.0f) : 30.0f;
        }
        if (!(s.wait >= 0)) {
            Log::Warn("LevelRoute on '{}': step {} wait {} s is negative", gameObject().Path(), i,
                      s.wait);
            s.wait = 0;
        }
    }
}

}  // namespace ds
