// Writes received pages as Windows bitmap files.
#pragma once

#include <string>
#include <vector>

#include "core/twain.h"

// Bytes per row of an uncompressed DIB: padded to a multiple of 4.
DWORD DibRowBytes(LONG width, WORD bitsPerPixel);

// Writes a packed DIB (header, colour table, pixels), as a native transfer
// delivers it, behind a file header. `available` is the size of the block;
// a header that claims more than it holds is refused. On success
// *pixelBytes holds the size of the pixel array.
bool WritePackedDibFile(const std::string& path, const BYTE* dib, SIZE_T available,
                        DWORD* pixelBytes, std::string* error);

// A page assembled from memory-transfer strips: rows top to bottom, each
// DibRowBytes long, in the DIB's byte order (blue, green, red for colour).
struct StripImage {
    LONG width;
    LONG height;
    WORD bitsPerPixel;
    LONG xPelsPerMeter;
    LONG yPelsPerMeter;
    std::vector<RGBQUAD> palette;   // empty for 24 bits per pixel
    std::vector<BYTE> rows;
};

bool WriteStripImageFile(const std::string& path, const StripImage& image, std::string* error);
