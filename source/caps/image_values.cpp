#include "caps/image_values.h"

#include <math.h>

#include "caps/cap_table.h"
#include "core/trace.h"

namespace {

// The vertical resolution is reported only through image information.
float currentYResolution = 300.0f;

// Grey and colour depths have no capability record and never change.
const TW_UINT16 grayBitDepth = 8;
const TW_UINT16 rgbBitDepth = 24;

// Half a pixel per metre, in dots per inch: 0.5 * 0.0254.
const double pageResolutionTolerance = 0.0127;

} // namespace

float WholePageResolution(float resolution)
{
    double whole = floor(static_cast<double>(resolution) + 0.5);
    if (fabs(static_cast<double>(resolution) - whole) <= pageResolutionTolerance)
        return static_cast<float>(whole);
    return resolution;
}

float GetCurrentXResolution()
{
    return *CurrentXResolutionValue();
}

void SetCurrentXResolution(float resolution)
{
    *CurrentXResolutionValue() = resolution;
    TraceLog("\tSetCurrentXResolution: %f\r\n", resolution);
}

float GetCurrentYResolution()
{
    return currentYResolution;
}

void SetCurrentYResolution(float resolution)
{
    currentYResolution = resolution;
    TraceLog("\tSetCurrentYResolution: %f\r\n", resolution);
}

TW_UINT16 GetCurrentPixelType()
{
    return *CurrentPixelTypeValue();
}

void SetCurrentPixelType(TW_UINT16 pixelType)
{
    *CurrentPixelTypeValue() = pixelType;
    TraceLog("\tSetCurrentPixelType:%d\r\n", pixelType);
}

TW_UINT16 GetBitDepthForPixelType(TW_UINT16 pixelType)
{
    switch (pixelType) {
    case TWPT_BW:
        return *CurrentBwBitDepthValue();
    case TWPT_GRAY:
        return grayBitDepth;
    case TWPT_RGB:
        return rgbBitDepth;
    default:
        return 0;
    }
}
