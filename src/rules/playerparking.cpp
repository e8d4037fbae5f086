#include "rules/playerparking.h"

#include "core/log.h"
#include "core/object.h"

namespace ds {

void PlayerParking::Fields(FieldVisitor& v) {
    Field(v, "PathDraw", PathDraw, kPerLevel | kRequired);
}

void PlayerParking::Start() {
    Parking.Claim(this);
}

GameObject* PlayerParking::GuideLine(int level) const {
    if (level < 0 || static_cast<std::size_t>(level) >= PathDraw.size()) {
        Log::Warn("PlayerParking on '{}': no PathDraw entry for parking level {}",
                  gameObject().Path(), level);
        return nullptr;
    }
    return PathDraw[static_cast<std::size_t>(level)];
}

}  // namespace ds
