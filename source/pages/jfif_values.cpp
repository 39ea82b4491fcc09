#include "pages/jfif_values.h"

#include <stdlib.h>
#include <string.h>

namespace {

const DWORD markersReadBytes = 65536;
const BYTE markerByte = 0xFF;
const BYTE startOfImage = 0xD8;
const BYTE app0 = 0xE0;
const BYTE app2 = 0xE2;
const BYTE lastApp = 0xEF;
const size_t segmentHeadBytes = 4;   // marker and length

const BYTE jfifIdentifier[] = {'J', 'F', 'I', 'F', 0};
const size_t jfifBodyBytes = 14;     // identifier, version, units, densities, thumbnail size
const size_t unitsAt = 7;
const size_t xDensityAt = 8;
const size_t yDensityAt = 10;
const BYTE dotsPerInch = 1;
const BYTE dotsPerCentimetre = 2;
const double centimetresPerInch = 2.54;

const size_t frameBodyBytes = 6;     // precision, height, width, components
const BYTE framePrecision = 8;

// Frames whose pixels GDI+ decodes as the table below says.
const BYTE takenFrames[] = {0xC0, 0xC1, 0xC2};   // baseline, extended, progressive

// Segments before the frame that change nothing GDI+ reports: tables,
// restart interval, comments and application data other than EXIF (APP1).
const BYTE passedSegments[] = {0xDB, 0xC4, 0xDD, 0xFE};

struct PixelTypeByComponents {
    BYTE components;
    TW_UINT16 pixelType;
};
const PixelTypeByComponents pixelTypesByComponents[] = {
    {1, TWPT_GRAY},
    {3, TWPT_RGB},
};

bool IsOneOf(BYTE marker, const BYTE* markers, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (markers[i] == marker)
            return true;
    }
    return false;
}

bool IsPassedSegment(BYTE marker)
{
    return IsOneOf(marker, passedSegments, sizeof(passedSegments)) ||
           (marker >= app2 && marker <= lastApp);
}

unsigned BigEndian16(const BYTE* bytes)
{
    return (static_cast<unsigned>(bytes[0]) << 8) | bytes[1];
}

// The density as GDI+ gives it in dots per inch; 0 for units it leaves
// to itself (none, or an aspect ratio only).
float DensityInDotsPerInch(BYTE units, unsigned density)
{
    switch (units) {
    case dotsPerInch:
        return static_cast<float>(density);
    case dotsPerCentimetre:
        return static_cast<float>(density * centimetresPerInch);
    default:
        return 0.0f;
    }
}

struct JfifDensity {
    bool seen;
    BYTE units;
    unsigned x;
    unsigned y;
};

// A JFIF segment's units and densities; a later one stands in for an
// earlier, as with GDI+. Another APP0 (an extension) reports nothing.
void ReadJfifSegment(const BYTE* body, size_t bodyBytes, JfifDensity* density)
{
    if (bodyBytes < jfifBodyBytes || memcmp(body, jfifIdentifier, sizeof(jfifIdentifier)) != 0)
        return;
    density->seen = true;
    density->units = body[unitsAt];
    density->x = BigEndian16(body + xDensityAt);
    density->y = BigEndian16(body + yDensityAt);
}

bool ReadFrame(const BYTE* body, size_t bodyBytes, const JfifDensity& density,
               PageImageValues* values)
{
    if (!density.seen || bodyBytes < frameBodyBytes || body[0] != framePrecision)
        return false;
    float xResolution = DensityInDotsPerInch(density.units, density.x);
    float yResolution = DensityInDotsPerInch(density.units, density.y);
    if (xResolution <= 0.0f || yResolution <= 0.0f)
        return false;
    unsigned height = BigEndian16(body + 1);
    unsigned width = BigEndian16(body + 3);
    BYTE components = body[5];
    if (width == 0 || height == 0)   // a height of 0 comes later, in the scan
        return false;
    for (const PixelTypeByComponents& entry : pixelTypesByComponents) {
        if (entry.components == components) {
            values->pixelTypeKnown = true;
            values->pixelType = entry.pixelType;
            values->xResolution = xResolution;
            values->yResolution = yResolution;
            values->width = static_cast<TW_INT32>(width);
            values->length = static_cast<TW_INT32>(height);
            return true;
        }
    }
    return false;
}

// Walks the segments from the start of image to the frame.
bool ReadMarkers(const BYTE* bytes, size_t count, PageImageValues* values)
{
    if (count < 2 || bytes[0] != markerByte || bytes[1] != startOfImage)
        return false;
    JfifDensity density = {false, 0, 0, 0};
    size_t at = 2;
    while (at + segmentHeadBytes <= count) {
        if (bytes[at] != markerByte)
            return false;
        BYTE marker = bytes[at + 1];
        if (marker == markerByte) {   // a fill byte before a marker
            ++at;
            continue;
        }
        size_t length = BigEndian16(bytes + at + 2);
        if (length < 2 || at + 2 + length > count)
            return false;
        const BYTE* body = bytes + at + segmentHeadBytes;
        size_t bodyBytes = length - 2;
        if (IsOneOf(marker, takenFrames, sizeof(takenFrames)))
            return ReadFrame(body, bodyBytes, density, values);
        if (marker == app0) {
            ReadJfifSegment(body, bodyBytes, &density);
        } else if (!IsPassedSegment(marker)) {
            return false;
        }
        at += 2 + length;
    }
    return false;
}

} // namespace

bool ReadJfifPageValues(const char* path, PageImageValues* values)
{
    BYTE* bytes = static_cast<BYTE*>(malloc(markersReadBytes));
    if (bytes == nullptr)
        return false;
    unsigned long long fileBytes = 0;
    DWORD read = ReadFileStart(path, bytes, markersReadBytes, &fileBytes);
    PageImageValues found = {};
    bool known = ReadMarkers(bytes, read, &found);
    free(bytes);
    if (known)
        *values = found;
    return known;
}
