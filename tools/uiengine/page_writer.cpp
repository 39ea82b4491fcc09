/*
 * Produces one page file, either by copying an existing file or by drawing a test pattern. A
 * pattern is first drawn into a bottom-up raster, which is then saved as a BMP, or encoded as JPEG
 * by GDI+ and wrapped in a TIFF. Both kinds are put together in memory and written in one go. GDI+
 * is started and stopped around each TIFF page, so the functions that call it work only within
 * that span.
 */
#include "page_writer.h"

#include <objidl.h>
#include <gdiplus.h>
#include <stdio.h>
#include <string.h>
#include <vector>

using namespace Gdiplus;

namespace {

const double inchesPerMetre = 39.3701;
const int checkerSquare = 8;
const BYTE rgbBlue = 0x80;

// A pattern raster in bitmap-file order: bottom-up rows padded to 4 bytes.
struct Raster {
    int width;
    int height;
    int bitsPerPixel;
    // Bytes from one row to the next, padding included; FillPattern sets it together with the
    // depth and the rows.
    int stride;
    std::vector<BYTE> rows;
};

int Ramp(int position, int extent)
{
    // Maps the first position to 0 and the last to 255: position 32 of 64 gives 32 * 255 / 63 =
    // 129. An extent of 1 would divide by zero, so it gives 0.
    return extent > 1 ? position * 255 / (extent - 1) : 0;
}

// Red rises left to right, green top to bottom; grey rises left to right;
// black and white is a checkerboard whose top-left square is white.
void FillPattern(PagePixelType type, int bitsPerPixel, Raster* raster)
{
    raster->bitsPerPixel = bitsPerPixel;
    // Rounds up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which makes 8 units or
    // 32 bytes, of which 30 are used.
    raster->stride = ((raster->width * bitsPerPixel + 31) / 32) * 4;
    raster->rows.assign(static_cast<size_t>(raster->stride) * raster->height, 0);
    for (int y = 0; y < raster->height; ++y) {
        // Here y counts from the top of the picture, so y = 0 lands in the last row in memory.
        BYTE* row = &raster->rows[static_cast<size_t>(raster->height - 1 - y) * raster->stride];
        for (int x = 0; x < raster->width; ++x) {
            int grey = Ramp(x, raster->width);
            bool white = ((x / checkerSquare) + (y / checkerSquare)) % 2 == 0;
            switch (bitsPerPixel) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Black needs
                // no work, as the rows start out zero.
                if (white)
                    row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                break;
            case 8:
                row[x] = static_cast<BYTE>(grey);
                break;
            case 24: {
                BYTE* pixel = row + x * 3;
                // Gray and black-and-white pages also come here when EncodeJpeg asks for 24 bits;
                // they get three equal bytes, while colour is stored blue, green, red.
                if (type == PagePixelType::Rgb) {
                    pixel[0] = rgbBlue;
                    pixel[1] = static_cast<BYTE>(Ramp(y, raster->height));
                    pixel[2] = static_cast<BYTE>(grey);
                } else {
                    BYTE value = type == PagePixelType::Gray ? static_cast<BYTE>(grey)
                                                             : (white ? 0xFF : 0x00);
                    pixel[0] = pixel[1] = pixel[2] = value;
                }
                break;
            }
            default:
                return;
            }
        }
    }
}

int BitsFor(PagePixelType type)
{
    switch (type) {
    case PagePixelType::BlackWhite:
        return 1;
    case PagePixelType::Gray:
        return 8;
    case PagePixelType::Rgb:
        return 24;
    default:
        return 24;
    }
}

bool WriteBytes(const char* path, const std::vector<BYTE>& bytes)
{
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered data may fail to reach the disk only then.
    return fclose(file) == 0 && written;
}

template <typename T> void Append(std::vector<BYTE>* bytes, const T& value)
{
    // Copies the value as it lies in memory, so T must have no padding and its exact width decides
    // how many bytes go into the file.
    const BYTE* start = reinterpret_cast<const BYTE*>(&value);
    bytes->insert(bytes->end(), start, start + sizeof(T));
}

bool WriteBitmapFile(const PagePlan& page, const char* path)
{
    Raster raster = {page.width, page.height, 0, 0, {}};
    FillPattern(page.pixelType, BitsFor(page.pixelType), &raster);
    int paletteEntries = raster.bitsPerPixel <= 8 ? 1 << raster.bitsPerPixel : 0;
    // Also the offset of the pixels: 14 + 40 + 256 * 4 = 1078 at 8 bits, 62 at 1 bit and 54 at 24
    // bits, which has no palette.
    DWORD headersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) +
                        paletteEntries * sizeof(RGBQUAD);

    BITMAPFILEHEADER fileHeader = {};
    fileHeader.bfType = 0x4D42;   // "BM"
    fileHeader.bfOffBits = headersSize;
    fileHeader.bfSize = headersSize + static_cast<DWORD>(raster.rows.size());
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = raster.width;
    // A positive height means bottom-up rows, the order FillPattern uses.
    info.biHeight = raster.height;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(raster.bitsPerPixel);
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(raster.rows.size());
    // 100 dpi gives 3937.01, stored as 3937.
    info.biXPelsPerMeter = static_cast<LONG>(page.dpi * inchesPerMetre + 0.5);
    info.biYPelsPerMeter = info.biXPelsPerMeter;
    info.biClrUsed = paletteEntries;

    std::vector<BYTE> bytes;
    Append(&bytes, fileHeader);
    Append(&bytes, info);
    for (int i = 0; i < paletteEntries; ++i) {
        // At 1 bit the two entries are 0 and 255, so a set bit shows white as FillPattern intends.
        BYTE level = static_cast<BYTE>(i * 255 / (paletteEntries - 1));
        RGBQUAD entry = {level, level, level, 0};
        Append(&bytes, entry);
    }
    bytes.insert(bytes.end(), raster.rows.begin(), raster.rows.end());
    return WriteBytes(path, bytes);
}

bool FindJpegEncoder(CLSID* encoder)
{
    UINT count = 0;
    UINT size = 0;
    if (DllExports::GdipGetImageEncodersSize(&count, &size) != Ok || size == 0)
        return false;
    // Sized by the byte count GDI+ reports, not by count times the structure size: the strings
    // that the entries point to lie in the same buffer.
    std::vector<BYTE> buffer(size);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (DllExports::GdipGetImageEncoders(count, size, codecs) != Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/jpeg") == 0) {
            *encoder = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

// The pattern as a JPEG stream, encoded by GDI+.
bool EncodeJpeg(const PagePlan& page, std::vector<BYTE>* jpeg)
{
    Raster raster = {page.width, page.height, 0, 0, {}};
    // Always 24 bits, whatever the page type, to match the pixel format given to GDI+ below.
    FillPattern(page.pixelType, 24, &raster);
    GpBitmap* bitmap = nullptr;
    // The last row first, with a negative stride: the raster is bottom-up.
    BYTE* top = &raster.rows[static_cast<size_t>(raster.height - 1) * raster.stride];
    // GDI+ keeps using these pixels instead of copying them, so the raster must outlive the
    // bitmap, which is disposed of before this function returns.
    if (DllExports::GdipCreateBitmapFromScan0(raster.width, raster.height, -raster.stride,
                                              PixelFormat24bppRGB, top, &bitmap) != Ok)
        return false;
    DllExports::GdipBitmapSetResolution(bitmap, static_cast<REAL>(page.dpi),
                                        static_cast<REAL>(page.dpi));
    bool encoded = false;
    CLSID encoder;
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory on release, so the bytes have to be copied out before
    // Release.
    if (FindJpegEncoder(&encoder) && CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
        if (DllExports::GdipSaveImageToStream(bitmap, stream, &encoder, nullptr) == Ok) {
            HGLOBAL memory = nullptr;
            GetHGlobalFromStream(stream, &memory);
            // The length is taken from the stream, because the memory block behind it can be
            // larger than what was written.
            STATSTG stat = {};
            stream->Stat(&stat, STATFLAG_NONAME);
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(memory));
            if (data != nullptr) {
                jpeg->assign(data, data + stat.cbSize.LowPart);
                GlobalUnlock(memory);
                // The caller drops the first two bytes, so anything shorter than three is a
                // failure.
                encoded = jpeg->size() > 2;
            }
        }
        stream->Release();
    }
    DllExports::GdipDisposeImage(bitmap);
    return encoded;
}

// One 12-byte directory entry, written to the file just as it lies in memory, so the order and
// widths of the fields must stay.
struct TiffEntry {
    WORD tag;
    WORD type;
    DWORD count;
    // The value itself when it fits into four bytes, otherwise its offset in the file, as for the
    // two resolutions.
    DWORD value;
};

const WORD tiffShort = 3;
const WORD tiffLong = 4;
const WORD tiffRational = 5;
const DWORD tiffHeaderSize = 8;
const DWORD tiffCompressionJpeg = 7;
const DWORD tiffPhotometricYCbCr = 6;
const DWORD tiffResolutionInch = 2;

// Layout A: the IFD right after the header, then the JPEG data without its
// start-of-image marker (a reader puts its own JFIF start in front), and the
// two resolution RATIONALs after the image, where JPEG readers stop.
bool WriteTiffJpegFile(const PagePlan& page, const char* path)
{
    std::vector<BYTE> jpeg;
    if (!EncodeJpeg(page, &jpeg))
        return false;
    const DWORD entryCount = 7;
    // 8 + 2 + 7 * 12 + 4 = 98. A JPEG of 5000 bytes then takes 4998, which puts the resolutions at
    // 5096 and 5104. entryCount must match the table, or the offsets are wrong.
    DWORD dataStart = tiffHeaderSize + 2 + entryCount * sizeof(TiffEntry) + 4;
    DWORD dataLength = static_cast<DWORD>(jpeg.size()) - 2;
    DWORD xResolution = dataStart + dataLength;
    DWORD yResolution = xResolution + 8;
    // TIFF wants the entries in ascending order of tag, so a new one has to go in its place.
    const TiffEntry entries[entryCount] = {
        {0x0100, tiffLong, 1, static_cast<DWORD>(page.width)},
        {0x0101, tiffLong, 1, static_cast<DWORD>(page.height)},
        {0x0103, tiffShort, 1, tiffCompressionJpeg},
        {0x0106, tiffShort, 1, tiffPhotometricYCbCr},
        {0x011A, tiffRational, 1, xResolution},
        {0x011B, tiffRational, 1, yResolution},
        {0x0128, tiffShort, 1, tiffResolutionInch},
    };

    // Marks the file as little-endian, which is how Append writes numbers here.
    std::vector<BYTE> bytes = {0x49, 0x49, 0x2A, 0x00};
    Append(&bytes, tiffHeaderSize);
    // The directory's count is two bytes wide; without the cast Append would write four and shift
    // all that follows.
    Append(&bytes, static_cast<WORD>(entryCount));
    for (const TiffEntry& entry : entries)
        Append(&bytes, entry);
    Append(&bytes, static_cast<DWORD>(0));   // no next IFD
    bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
    // Each resolution is a numerator and a denominator, horizontal first, matching the two offsets
    // computed above.
    const DWORD rationals[] = {static_cast<DWORD>(page.dpi), 1, static_cast<DWORD>(page.dpi), 1};
    for (DWORD value : rationals)
        Append(&bytes, value);
    return WriteBytes(path, bytes);
}

// GDI+ only for as long as one page takes.
bool WriteTiffJpegPage(const PagePlan& page, const char* path)
{
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok)
        return false;
    // The bitmap and stream are gone by the time this returns, as they must be before GDI+ shuts
    // down.
    bool written = WriteTiffJpegFile(page, path);
    GdiplusShutdown(token);
    return written;
}

} // namespace

bool WritePage(const PagePlan& page, bool tiffJpeg, const char* path)
{
    switch (page.source) {
    case PageSource::File:
        // FALSE lets the copy replace a file left by an earlier page of the same name. The content
        // is passed on as it is, so tiffJpeg and the plan's size have no effect.
        return CopyFileA(page.file, path, FALSE) != 0;
    case PageSource::Pattern:
        // The drawing code needs at least one row and one column: EncodeJpeg, for one, takes the
        // address of row height - 1.
        if (page.width <= 0 || page.height <= 0)
            return false;
        return tiffJpeg ? WriteTiffJpegPage(page, path) : WriteBitmapFile(page, path);
    default:
        return false;
    }
}
