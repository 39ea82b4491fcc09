/*
 * Hashes pixels with the FNV-1a step, so that images can be compared by one number. HashPackedDib
 * walks a DIB from its top row down and passes the running hash through HashRow for each row. Row
 * padding and the palette stay out of the result.
 */
#include "pixel_hash.h"

namespace {

const unsigned long long fnvPrime = 0x100000001B3ull;
const WORD colourBitCount = 24;
const DWORD colourBytes = 3;

unsigned long long HashByte(unsigned long long hash, BYTE byte)
{
    return (hash ^ byte) * fnvPrime;
}

} // namespace

unsigned long long HashRow(unsigned long long hash, const BYTE* row, DWORD usedBytes,
                           WORD bitCount, bool rgbOrder)
{
    if (bitCount != colourBitCount || !rgbOrder) {
        for (DWORD i = 0; i < usedBytes; ++i)
            hash = HashByte(hash, row[i]);
        return hash;
    }
    // Takes each pixel's three bytes in reverse, so an RGB row hashes like the same row stored as
    // BGR.
    for (DWORD i = 0; i + colourBytes <= usedBytes; i += colourBytes) {
        hash = HashByte(hash, row[i + 2]);
        hash = HashByte(hash, row[i + 1]);
        hash = HashByte(hash, row[i]);
    }
    return hash;
}

unsigned long long HashPackedDib(HGLOBAL dib)
{
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(dib));
    if (bytes == nullptr)
        return 0;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    DWORD entries = header->biClrUsed;
    // A zero count stands for the full palette, 256 entries at 8 bits.
    if (entries == 0 && header->biBitCount <= 8)
        entries = 1u << header->biBitCount;
    DWORD stride = ((static_cast<DWORD>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
    // Bytes that hold pixels, without padding: 10 pixels at 1 bit use 2 bytes of a 4-byte stride.
    DWORD usedBytes = (static_cast<DWORD>(header->biWidth) * header->biBitCount + 7) / 8;
    LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const BYTE* pixels = bytes + header->biSize + entries * sizeof(RGBQUAD);
    SIZE_T size = GlobalSize(dib);
    unsigned long long hash = 0;
    // A block too small for its header's sizes gives 0, as a failed lock does.
    if (static_cast<SIZE_T>(pixels - bytes) + static_cast<SIZE_T>(stride) * height <= size) {
        hash = pixelHashStart;
        for (LONG y = 0; y < height; ++y) {
            // A positive height means the bottom row is stored first: at height 3, y = 0 reads
            // stored row 2.
            LONG stored = header->biHeight > 0 ? height - 1 - y : y;
            hash = HashRow(hash, pixels + static_cast<SIZE_T>(stored) * stride, usedBytes,
                           header->biBitCount, false);
        }
    }
    GlobalUnlock(dib);
    return hash;
}
