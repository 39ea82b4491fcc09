// The resolution and pixel type of the page being delivered, and the bit
// depth that belongs to each pixel type.
#pragma once

#include "core/twain.h"

// A page's resolution as it is recorded: within half a pixel per metre of
// a whole number of dots per inch (a bitmap's 11811 px/m read back as
// 299.9994) it is that whole number; other values stay as they are.
float WholePageResolution(float resolution);

float GetCurrentXResolution();
void SetCurrentXResolution(float resolution);
float GetCurrentYResolution();
void SetCurrentYResolution(float resolution);
TW_UINT16 GetCurrentPixelType();
void SetCurrentPixelType(TW_UINT16 pixelType);
TW_UINT16 GetBitDepthForPixelType(TW_UINT16 pixelType);
