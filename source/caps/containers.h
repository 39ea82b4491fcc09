// TWAIN containers in global memory: building the answers to capability
// requests, reading the value an application sets, and the fixed-point
// conversions used wherever a TW_FIX32 crosses the boundary.
#pragma once

#include "twain.h"

TW_FIX32 FloatToFix32(float value);
float Fix32ToFloat(TW_FIX32 value);
