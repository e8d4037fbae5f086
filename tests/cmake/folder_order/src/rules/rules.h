#pragma once

#include <fmt/format.h>

#include "../level/level.h"
#include "level/level.h"
