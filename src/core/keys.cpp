/*
 * Builds numbered preference keys from prefixes picked out of kAllKeys by position, so inserting
 * or moving rows there changes the keys.
 */
#include "core/keys.h"

namespace ds::keys {

namespace {
std::string Numbered(std::string_view prefix, int n) {
    std::string k(prefix);
    k += std::to_string(n);  // plain decimal, no leading zeros
    return k;
}
}  // namespace

std::string Car(int n) {
    return Numbered(kAllKeys[2].key, n);
}
std::string LevelAd(int n) {
    return Numbered(kAllKeys[3].key, n);
}
std::string ParkingLevel(int n) {
    // Row 4 holds "level", so 12 gives "level12".
    return Numbered(kAllKeys[4].key, n);
}
std::string Mode(int n) {
    return Numbered(kAllKeys[5].key, n);
}

}  // namespace ds::keys
