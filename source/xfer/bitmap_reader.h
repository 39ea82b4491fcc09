// Reading a Windows bitmap file into one packed DIB in moveable global
// memory: a 40-byte info header, the colour table as RGBQUADs, the pixels.
#pragma once

#include "core/twain.h"

// The only header a DIB made here carries.
const DWORD dibHeaderSize = sizeof(BITMAPINFOHEADER);
// A DIB's block: moveable, zero where nothing is written, within 32 bits.
const UINT dibAllocFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;
const unsigned long long largestDibBlock = 0xFFFFFFFFull;

// Opens a file for reading with the full path length a name may have
// (OpenFile would refuse names of 128 characters or more).
HFILE OpenForReading(const char* path);

// The DIB of a bitmap file, or null when the file is not a bitmap this
// reader takes (or memory is short).
HGLOBAL ReadBitmapFile(const char* path);

// A block with the completed 40-byte header and the colour table of the
// open file, which is left at the first pixel byte; null when refused.
HGLOBAL ReadBitmapHeader(HFILE file);

// Reads count bytes; count when all were read, else 0.
DWORD ReadBitmapBits(HFILE file, BYTE* destination, DWORD count);

// Copies the DIB's header, with biSizeImage and biClrUsed completed;
// 1, or 0 for a null (or unlockable) handle.
int GetDibHeader(HGLOBAL dib, BITMAPINFOHEADER* header);

// Colour-table entries of a header in its 40-byte or 12-byte form.
TW_UINT16 DibColourCount(const BITMAPINFOHEADER* header);

// Bytes of the colour table as the file holds it (RGBTRIPLEs for the
// 12-byte form, RGBQUADs otherwise).
DWORD DibColourTableSize(const BITMAPINFOHEADER* header);

// Bytes per row, padded to 4; 0 when the header has no positive width or
// bit count, or the row does not fit 32 bits.
DWORD DibRowStride(const BITMAPINFOHEADER* header);

// Rows of the image whatever its orientation (a negative height is top-down).
DWORD DibRowCount(const BITMAPINFOHEADER* header);
