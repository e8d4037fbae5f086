// The platform stand-ins that scene files may place.
#include "scene/registry.h"

namespace ds {

void RegisterPlatformComponents(ComponentRegistry& /*r*/) {
    // Filled in as the stand-in libraries land (see the HAVE_DS_* definitions).
}

}  // namespace ds
