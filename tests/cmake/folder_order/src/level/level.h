#pragma once

#include "ads/ads.h"
#include "core/core.h"
#include "level/level.h"
