// A fingerprint of the pixels a page was delivered with, so that runs
// before and after a change, and the two transfer modes, can be compared:
// FNV-1a (64 bits) over each row's used bytes, top row first, colour in
// the DIB's blue-green-red order whatever order the transfer used.
#pragma once

#include <windows.h>

const unsigned long long pixelHashStart = 0xCBF29CE484222325ull;

// Adds one row; rgbOrder: the row's pixels come red first (memory strips).
unsigned long long HashRow(unsigned long long hash, const BYTE* row, DWORD usedBytes,
                           WORD bitCount, bool rgbOrder);
// The pixel rows of a packed DIB (bottom-up or top-down), or 0 when it
// cannot be read.
unsigned long long HashPackedDib(HGLOBAL dib);
