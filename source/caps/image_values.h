// The resolution and pixel type of the page being delivered, and the bit
// depth that belongs to each pixel type.
#pragma once

#include "core/twain.h"

float GetCurrentXResolution();
void SetCurrentXResolution(float resolution);
float GetCurrentYResolution();
void SetCurrentYResolution(float resolution);
TW_UINT16 GetCurrentPixelType();
void SetCurrentPixelType(TW_UINT16 pixelType);
TW_UINT16 GetBitDepthForPixelType(TW_UINT16 pixelType);
