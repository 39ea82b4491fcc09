// The floor a page's delivery cannot go below: one read of a bitmap file
// of the page's size into a fresh GlobalAlloc block (the application must
// receive a fresh block), and one memcpy of its pixel array. For
// comparison, one GDI+ load, size query and dispose of the same file.
#pragma once

#include <windows.h>

#include <string>

struct PageFloor {
    WORD bitCount;
    DWORD fileBytes;
    DWORD pixelBytes;
    double readMs;     // median of the samples
    double memcpyMs;
    double gdiplusLoadMs;
};

// Writes a bitmap file of that size into the folder, measures, deletes it.
bool MeasureFloor(const std::string& folder, WORD bitCount, LONG width, LONG height, int samples,
                  PageFloor* floor);

// Bytes of one row of a DIB, padded to 4 bytes.
DWORD DibRowBytes(LONG width, WORD bitCount);
