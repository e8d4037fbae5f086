#include <gtest/gtest.h>
#include "core/engine.h"
TEST(Smoke, Builds) { ds::Engine e; e.Step(1.0/60); EXPECT_EQ(e.frameCount(), 1u); }
