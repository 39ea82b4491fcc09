// The floor a page's delivery cannot go below: one read of a bitmap file
// of the page's size into a fresh GlobalAlloc block (the application must
// receive a fresh block), and one memcpy of its pixel array. For
// comparison, one GDI+ load, size query and dispose of the same file.
#pragma once

#include <windows.h>

#include <string>

// A bitmap file of a page's size, kept for the whole run, so that every
// case reads it again between its pages: each case is measured against a
// floor taken alongside it, under the same load of the machine.
struct FloorFile {
    WORD bitCount;
    DWORD fileBytes;
    DWORD pixelBytes;
    std::string path;
};

bool WriteFloorFile(const std::string& folder, WORD bitCount, LONG width, LONG height,
                    FloorFile* file);

// Milliseconds, or negative when the file cannot be read (or loaded).
double TimeFloorRead(const FloorFile& file);
// Copies one pixel array between two arrays kept (and touched) for the run.
double TimeFloorCopy(const FloorFile& file);
// GDI+ must be started.
double TimeGdiplusLoad(const FloorFile& file);

// Bytes of one row of a DIB, padded to 4 bytes.
DWORD DibRowBytes(LONG width, WORD bitCount);
