// Linked into every test binary: a failed DS_ASSERT aborts the test, in every build type.
#include "core/assert.h"

namespace {
const bool kAborts = (ds::Assert::SetAborts(true), true);
}  // namespace
