// The image values a page gives (pixel type, resolutions, size), their
// recording as the current image values, and their reading from the
// headers of a plain bitmap or JFIF page without decoding it.
#pragma once

#include "core/twain.h"

struct PageImageValues {
    bool pixelTypeKnown;    // false: the page's format maps to no pixel type
    TW_UINT16 pixelType;
    float xResolution;      // dots per inch
    float yResolution;
    TW_INT32 width;
    TW_INT32 length;
};

// Sets the current pixel type (when known), both resolutions (at their
// whole value when within half a pixel per metre of one), imageWidth
// and imageLength.
void RecordPageImageValues(const PageImageValues& values);

// The values GDI+ gives for a bitmap file, taken from its headers alone:
// a file with the "BM" file header, all its pixels in the file, and either
// a 40-byte header (1, 4, 8, 24 or 32 bits, uncompressed), a 12-byte core
// header (1, 4, 8 or 24 bits), or a V5 header of 32 bits with the usual
// colour masks, with or without an alpha mask. False for any other file,
// which is left to GDI+.
bool ReadBitmapPageValues(const char* path, PageImageValues* values);

// The values of a bitmap (above) or JFIF page (pages/jfif_values.h) from
// its headers; false for any other file, which is left to GDI+.
bool ReadPageValuesFromHeaders(const char* path, PageImageValues* values);

// Reads up to size bytes from the start of the file; the bytes read (0
// when it cannot be opened or read), and the file's length.
DWORD ReadFileStart(const char* path, BYTE* buffer, DWORD size, unsigned long long* fileBytes);
