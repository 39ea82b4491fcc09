// Small image files that tests write for themselves: bitmaps of every depth
// the source meets, a JPEG from GDI+'s own encoder, and the minimal TIFF
// wrapper in which the UI engine delivers JPEG pages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

typedef std::vector<BYTE> Bytes;

// The bytes every pattern fixture uses: byte i is i * 7 + seed.
Bytes PatternBytes(size_t length, BYTE seed = 0);

// Bytes per pixel row, padded to four bytes as BMP stores it.
DWORD BitmapStride(LONG width, WORD bits);

const LONG pixelsPerMetreAt300Dpi = 11811;
const LONG pixelsPerMetreAt200Dpi = 7874;

struct BitmapShape {
    LONG width = 4;
    LONG height = 3;
    WORD bits = 24;                 // 1, 8, 24 or 32
    bool alpha = false;             // 32 bits only: a V5 header with an alpha mask
    bool masks = false;             // 32 bits only: a V5 header with colour masks, no alpha
    LONG xPixelsPerMetre = pixelsPerMetreAt300Dpi;
    LONG yPixelsPerMetre = pixelsPerMetreAt300Dpi;
    bool topDown = false;           // negative height
    bool coreHeader = false;        // the 12-byte BITMAPCOREHEADER (no resolution)
    bool fileHeader = true;         // false: the packed DIB alone
    Bytes pixels;                   // the whole padded pixel array; empty: a pattern
    BYTE patternSeed = 0;
};

// The file's bytes. 1 and 8 bits carry a grey palette (black first).
Bytes MakeBitmap(const BitmapShape& shape);
// The pixel array MakeBitmap writes for the shape (given or patterned).
Bytes BitmapPixels(const BitmapShape& shape);

// A patterned image of the GDI+ pixel format (24-bit RGB or 32-bit ARGB,
// for example) encoded by GDI+'s encoder for the MIME type; GDI+ must be
// started. Empty when GDI+ fails.
Bytes MakeEncodedImage(const wchar_t* mimeType, UINT width, UINT height, INT pixelFormat,
                       float xDpi, float yDpi);
// A baseline JPEG of a patterned 24-bit image.
Bytes MakeJpeg(UINT width, UINT height, float xDpi = 300.0f, float yDpi = 300.0f);
// A marker, its segment's length and the body.
void AppendSegment(Bytes* bytes, BYTE marker, const Bytes& body);
// A grey baseline JPEG of a flat mid grey at 96 dpi (GDI+'s encoder writes
// colour only): every block has a DC difference of 0 and ends at once,
// each coded by a one-bit code.
Bytes MakeGreyJpeg(unsigned width, unsigned height);
// What follows a JPEG's start of image and its APP0 segments: the part a
// JFIF start written in front of it completes again.
Bytes JpegAfterJfifStart(const Bytes& jpeg);

enum TiffLayout {
    TiffLayoutA,   // IFD at offset 8, data after it to the end of the file
    TiffLayoutB    // data from offset 8, IFD after them
};

struct TiffShape {
    TiffLayout layout = TiffLayoutA;
    DWORD xNumerator = 300;
    DWORD yNumerator = 300;
    DWORD denominator = 1;
    DWORD width = 16;               // ImageWidth and ImageLength entry values
    DWORD height = 16;
    bool xResolution = true;        // false leaves the entry out
    bool yResolution = true;
    int fillerEntries = 0;          // private SHORT entries after the real ones
};

// The wrapper around data placed as given. Layout A puts the two rationals
// after the data, so they end the file (and the data the rewrite takes);
// layout B puts them after the IFD.
Bytes WrapInTiff(const TiffShape& shape, const Bytes& data);
// Where the wrapped data start, as the rewrite computes it: layout A
// 14 + 12 * entry count, layout B 8.
size_t TiffDataStart(const TiffShape& shape);
int TiffEntryCount(const TiffShape& shape);

// A JPEG wrapped the way the engine's pages are: layout A holds it without
// its JFIF start, layout B with its two-byte start of image in front of it
// instead, so a rewrite yields start of image, APP0 and the rest.
Bytes WrapJpegInTiff(const TiffShape& shape, const Bytes& jpeg);

// An image's rows, top row first, as 24-bit blue-green-red, decoded by
// GDI+ (started by the caller) from a copy of the file, so the file itself
// is not held open.
Bytes DecodeRowsTopFirst(const std::string& path, UINT* width, UINT* height);

bool WriteBytes(const std::string& path, const Bytes& bytes);
// The file's bytes; false when it cannot be read.
bool ReadBytes(const std::string& path, Bytes* bytes);
bool FileExists(const std::string& path);
// A text file's lines without their line breaks; empty when it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);

// Starts GDI+ for the lifetime of the object; the source leaves that to
// its UI session.
struct ScopedGdiplus {
    ULONG_PTR token = 0;
    bool started = false;
    ScopedGdiplus();
    ~ScopedGdiplus();
    ScopedGdiplus(const ScopedGdiplus&) = delete;
    ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;
};
