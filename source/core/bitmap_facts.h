// Facts of the Windows bitmap format that the page readers and the
// transfer share.
#pragma once

#include "core/twain.h"

const WORD bitmapFileType = 0x4D42;   // "BM"
// A bitmap gives its resolution in pixels per metre.
const double metresPerInch = 0.0254;

// Bytes of one row of width pixels at bitCount bits, padded to 4 bytes.
inline unsigned long long PaddedRowBytes(unsigned long long width, unsigned bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}
