/*
 * Builds bitmap, JPEG and TIFF test images in memory, and reads and writes files to check results
 * against. Shapes describe the wanted headers, pattern bytes supply repeatable pixels, and the
 * TIFF wrapper computes every offset before it writes a byte. Some images are assembled by hand
 * and others encoded by GDI+. The GDI+ helpers need it started, which a live ScopedGdiplus
 * provides. Failures show up as empty results or false.
 */
#include "support/image_fixtures.h"

#include <objidl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <gdiplus.h>

using namespace Gdiplus;

namespace {

// Copies the value's memory image, so numbers come out little-endian and a struct must have no
// padding beyond what the file format expects.
template <typename T>
void Append(Bytes* bytes, const T& value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    bytes->insert(bytes->end(), p, p + sizeof(T));
}

void AppendDword(Bytes* bytes, DWORD value)
{
    Append(bytes, value);
}

void AppendWord(Bytes* bytes, WORD value)
{
    Append(bytes, value);
}

const DWORD srgbColourSpace = 0x73524742;   // LCS_sRGB, "sRGB"

int PaletteEntries(WORD bits)
{
    // Depths of 1, 4 and 8 bits give 2, 16 and 256 entries; deeper images have no palette.
    return bits <= 8 ? 1 << bits : 0;
}

BYTE GreyLevel(int index, int entries)
{
    // Spreads the palette evenly from black to white: entry 5 of 16 is 5 * 255 / 15 = 85. It needs
    // at least two entries, or the divisor would be zero.
    return static_cast<BYTE>(index * 255 / (entries - 1));
}

Bytes DibHeader(const BitmapShape& shape, DWORD imageSize)
{
    Bytes header;
    int entries = PaletteEntries(shape.bits);
    // The core header has 16-bit dimensions and no fields for resolution, row order or masks, so
    // those parts of the shape are ignored. Its palette uses three bytes per entry rather than
    // four.
    if (shape.coreHeader) {
        BITMAPCOREHEADER core = {};
        core.bcSize = sizeof(core);
        core.bcWidth = static_cast<WORD>(shape.width);
        core.bcHeight = static_cast<WORD>(shape.height);
        core.bcPlanes = 1;
        core.bcBitCount = shape.bits;
        Append(&header, core);
        for (int i = 0; i < entries; ++i) {
            BYTE level = GreyLevel(i, entries);
            RGBTRIPLE triple = {level, level, level};
            Append(&header, triple);
        }
        return header;
    }
    bool withAlpha = shape.alpha && shape.bits == 32;
    // Masks apply to 32-bit images only. Asking for alpha brings the colour masks with it, while
    // asking for masks alone leaves the alpha mask at zero.
    bool withMasks = (shape.alpha || shape.masks) && shape.bits == 32;
    BITMAPV5HEADER info = {};
    info.bV5Size = withMasks ? sizeof(BITMAPV5HEADER) : sizeof(BITMAPINFOHEADER);
    info.bV5Width = shape.width;
    // A negative height marks rows stored from the top down.
    info.bV5Height = shape.topDown ? -shape.height : shape.height;
    info.bV5Planes = 1;
    info.bV5BitCount = shape.bits;
    info.bV5Compression = withMasks ? BI_BITFIELDS : BI_RGB;
    info.bV5SizeImage = imageSize;
    info.bV5XPelsPerMeter = shape.xPixelsPerMetre;
    info.bV5YPelsPerMeter = shape.yPixelsPerMetre;
    info.bV5ClrUsed = entries;
    if (withMasks) {
        info.bV5RedMask = 0x00FF0000;
        info.bV5GreenMask = 0x0000FF00;
        info.bV5BlueMask = 0x000000FF;
        info.bV5AlphaMask = withAlpha ? 0xFF000000 : 0;
        info.bV5CSType = srgbColourSpace;
        info.bV5Intent = LCS_GM_IMAGES;
    }
    const BYTE* p = reinterpret_cast<const BYTE*>(&info);
    // BITMAPV5HEADER begins with the same fields as BITMAPINFOHEADER, so writing just bV5Size
    // bytes yields either header from one struct.
    header.insert(header.end(), p, p + info.bV5Size);
    for (int i = 0; i < entries; ++i) {
        BYTE level = GreyLevel(i, entries);
        RGBQUAD quad = {level, level, level, 0};
        Append(&header, quad);
    }
    return header;
}

bool FindEncoder(const WCHAR* mimeType, CLSID* clsid)
{
    UINT count = 0;
    UINT size = 0;
    if (DllExports::GdipGetImageEncodersSize(&count, &size) != Ok || size == 0)
        return false;
    // GDI+ places the strings that the codec records point to in this same buffer, so it needs the
    // reported size, not count times the record size, and must live through the comparison.
    std::vector<BYTE> buffer(size);
    ImageCodecInfo* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (DllExports::GdipGetImageEncoders(count, size, codecs) != Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

struct TiffEntry {
    WORD tag;
    WORD type;
    DWORD count;
    DWORD value;
};

const WORD tiffShort = 3;
const WORD tiffLong = 4;
const WORD tiffRational = 5;
const WORD jpegCompression = 7;
const WORD inchUnit = 2;
const WORD firstFillerTag = 0xC000;
const size_t tiffHeaderSize = 8;
const size_t rationalSize = 8;

// How many resolution rationals the wrapper holds (X before Y).
int RationalCount(const TiffShape& shape)
{
    return (shape.xResolution ? 1 : 0) + (shape.yResolution ? 1 : 0);
}

} // namespace

Bytes PatternBytes(size_t length, BYTE seed)
{
    Bytes bytes(length);
    // Each byte is 7 more than the last, modulo 256: seed 0x40 gives 0x40, 0x47, 0x4E. Because 7
    // is odd, all 256 values appear before the pattern repeats, which makes shifted or swapped
    // rows visible.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + seed);
    return bytes;
}

DWORD BitmapStride(LONG width, WORD bits)
{
    // Rows are rounded up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, and (240 + 31)
    // / 32 * 4 gives 32 bytes.
    return ((bits * width + 31) / 32) * 4;
}

Bytes BitmapPixels(const BitmapShape& shape)
{
    if (!shape.pixels.empty())
        return shape.pixels;
    return PatternBytes(BitmapStride(shape.width, shape.bits) * shape.height, shape.patternSeed);
}

Bytes MakeBitmap(const BitmapShape& shape)
{
    // Pixels come first because the header records their size. Without a file header the result is
    // a bare DIB.
    Bytes pixels = BitmapPixels(shape);
    Bytes dib = DibHeader(shape, static_cast<DWORD>(pixels.size()));
    Bytes bytes;
    if (shape.fileHeader) {
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;   // "BM"
        // The pixel offset counts from the start of the file: 14 + 40 = 54 for a 24-bit image with
        // the plain info header.
        file.bfOffBits = static_cast<DWORD>(sizeof(file) + dib.size());
        file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
        Append(&bytes, file);
    }
    bytes.insert(bytes.end(), dib.begin(), dib.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

void AppendSegment(Bytes* bytes, BYTE marker, const Bytes& body)
{
    bytes->push_back(0xFF);
    bytes->push_back(marker);
    // The length is big-endian and includes its own two bytes, so a 14-byte body is announced as
    // 00 10. A body can therefore hold at most 65533 bytes.
    bytes->push_back(static_cast<BYTE>((body.size() + 2) >> 8));
    bytes->push_back(static_cast<BYTE>(body.size() + 2));
    bytes->insert(bytes->end(), body.begin(), body.end());
}

Bytes MakeGreyJpeg(unsigned width, unsigned height)
{
    // Writes a baseline greyscale JPEG without an encoder. Every coefficient is zero, so each
    // block decodes to flat mid-grey and the scan can be computed from the block count alone.
    Bytes jpeg = {0xFF, 0xD8};
    AppendSegment(&jpeg, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 96, 0, 96, 0, 0});
    Bytes table(65, 1);
    table[0] = 0;   // 8-bit values, table 0
    AppendSegment(&jpeg, 0xDB, table);
    AppendSegment(&jpeg, 0xC0,
                  {8, static_cast<BYTE>(height >> 8), static_cast<BYTE>(height),
                   static_cast<BYTE>(width >> 8), static_cast<BYTE>(width), 1, 1, 0x11, 0});
    for (BYTE tableClass : {0x00, 0x10}) {   // DC, then AC: one code of one bit, symbol 0
        // A table body is one class byte, 16 counts of codes by length, then the symbols. A count
        // of 1 for length one defines the single code 0, and the last byte is its symbol.
        Bytes huffman(18, 0);
        huffman[0] = tableClass;
        huffman[1] = 1;
        AppendSegment(&jpeg, 0xC4, huffman);
    }
    AppendSegment(&jpeg, 0xDA, {1, 1, 0x00, 0, 63, 0});
    // Each 8 by 8 block takes two zero bits, one for a DC difference of zero and one for end of
    // block. A 20 by 10 image has 3 * 2 = 6 blocks, so 12 bits in 2 bytes, the last being 0xFF >>
    // 4 = 0x0F. No scan byte can be 0xFF, so no stuffing is needed.
    unsigned blocks = ((width + 7) / 8) * ((height + 7) / 8);
    unsigned bits = 2 * blocks;
    Bytes scan((bits + 7) / 8, 0);
    if (bits % 8 != 0)
        scan.back() = static_cast<BYTE>(0xFF >> (bits % 8));   // padded with ones
    jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    return jpeg;
}

Bytes MakeJpeg(UINT width, UINT height, float xDpi, float yDpi)
{
    return MakeEncodedImage(L"image/jpeg", width, height, PixelFormat24bppRGB, xDpi, yDpi);
}

Bytes MakeEncodedImage(const wchar_t* mimeType, UINT width, UINT height, INT pixelFormat,
                       float xDpi, float yDpi)
{
    Bytes encoded;
    // GDI+ keeps the bits per pixel in the second byte of a pixel format value.
    WORD bits = static_cast<WORD>((pixelFormat >> 8) & 0xFF);
    INT stride = static_cast<INT>(BitmapStride(width, bits));
    // The bitmap uses this buffer in place rather than copying it, so it must outlive the
    // GdipDisposeImage call below.
    Bytes pixels = PatternBytes(stride * height, 0x40);
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromScan0(width, height, stride, pixelFormat, pixels.data(),
                                              &bitmap) != Ok)
        return encoded;
    DllExports::GdipBitmapSetResolution(bitmap, xDpi, yDpi);
    CLSID encoder;
    IStream* stream = nullptr;
    if (FindEncoder(mimeType, &encoder) &&
        CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
        if (DllExports::GdipSaveImageToStream(bitmap, stream, &encoder, nullptr) == Ok) {
            HGLOBAL memory = nullptr;
            if (GetHGlobalFromStream(stream, &memory) == S_OK) {
                STATSTG stat = {};
                // The length comes from the stream because the memory block behind it can be
                // larger than what was written. The copy has to happen before Release, which frees
                // that block.
                stream->Stat(&stat, STATFLAG_NONAME);
                const BYTE* data = static_cast<const BYTE*>(GlobalLock(memory));
                if (data != nullptr) {
                    encoded.assign(data, data + stat.cbSize.LowPart);
                    GlobalUnlock(memory);
                }
            }
        }
        stream->Release();
    }
    DllExports::GdipDisposeImage(bitmap);
    return encoded;
}

Bytes JpegAfterJfifStart(const Bytes& jpeg)
{
    size_t at = 2;   // start of image
    const BYTE app0 = 0xE0;
    // Each step skips the two marker bytes plus the segment length, which counts itself: after a
    // 16-byte length at offset 2, the next segment is at 20. A length pointing past the end is
    // clamped below, giving an empty result.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] == app0)
        at += 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    return Bytes(jpeg.begin() + std::min(at, jpeg.size()), jpeg.end());
}

int TiffEntryCount(const TiffShape& shape)
{
    // Six entries are always written: width, height, compression, data offset, data size and
    // resolution unit. This must agree with the list built in WrapInTiff, since offsets are worked
    // out from the count.
    return 6 + RationalCount(shape) + shape.fillerEntries;
}

size_t TiffDataStart(const TiffShape& shape)
{
    if (shape.layout == TiffLayoutB)
        return tiffHeaderSize;
    // The 14 covers the 8-byte file header, the 2-byte entry count and the 4-byte link to the next
    // directory. With 8 entries the data starts at 14 + 96 = 110.
    return 14 + 12 * TiffEntryCount(shape);
}

Bytes WrapInTiff(const TiffShape& shape, const Bytes& data)
{
    int count = TiffEntryCount(shape);
    size_t ifdSize = 2 + 12 * count + 4;
    size_t ifdOffset = shape.layout == TiffLayoutA ? tiffHeaderSize : tiffHeaderSize + data.size();
    size_t dataStart = TiffDataStart(shape);
    // The rationals end the file. With 100 data bytes and 8 entries, layout A has the data at 110
    // and the rationals at 210; otherwise the directory is at 108, takes 102 bytes, and the
    // rationals again start at 210.
    size_t rationals = shape.layout == TiffLayoutA ? dataStart + data.size() : ifdOffset + ifdSize;
    DWORD xOffset = static_cast<DWORD>(rationals);
    DWORD yOffset = static_cast<DWORD>(rationals + (shape.xResolution ? rationalSize : 0));

    // TIFF wants entries in ascending tag order, so the resolutions go in before the unit and the
    // fillers come last.
    std::vector<TiffEntry> entries = {
        {0x0100, tiffLong, 1, shape.width},
        {0x0101, tiffLong, 1, shape.height},
        {0x0103, tiffShort, 1, jpegCompression},
        {0x0111, tiffLong, 1, static_cast<DWORD>(dataStart)},
        {0x0117, tiffLong, 1, static_cast<DWORD>(data.size())},
    };
    if (shape.xResolution)
        entries.push_back({0x011A, tiffRational, 1, xOffset});
    if (shape.yResolution)
        entries.push_back({0x011B, tiffRational, 1, yOffset});
    entries.push_back({0x0128, tiffShort, 1, inchUnit});
    for (int i = 0; i < shape.fillerEntries; ++i)
        entries.push_back({static_cast<WORD>(firstFillerTag + i), tiffShort, 1, 0});

    Bytes ifd;
    AppendWord(&ifd, static_cast<WORD>(count));
    for (const TiffEntry& entry : entries) {
        AppendWord(&ifd, entry.tag);
        AppendWord(&ifd, entry.type);
        AppendDword(&ifd, entry.count);
        // A 16-bit value written as a little-endian DWORD has its low half first, which is where a
        // reader looks for a short.
        AppendDword(&ifd, entry.value);
    }
    AppendDword(&ifd, 0);   // no next IFD
    Bytes values;
    if (shape.xResolution) {
        AppendDword(&values, shape.xNumerator);
        AppendDword(&values, shape.denominator);
    }
    if (shape.yResolution) {
        AppendDword(&values, shape.yNumerator);
        AppendDword(&values, shape.denominator);
    }

    Bytes file = {0x49, 0x49, 0x2A, 0x00};
    AppendDword(&file, static_cast<DWORD>(ifdOffset));
    if (shape.layout == TiffLayoutA) {
        file.insert(file.end(), ifd.begin(), ifd.end());
        file.insert(file.end(), data.begin(), data.end());
    } else {
        file.insert(file.end(), data.begin(), data.end());
        file.insert(file.end(), ifd.begin(), ifd.end());
    }
    file.insert(file.end(), values.begin(), values.end());
    return file;
}

Bytes WrapJpegInTiff(const TiffShape& shape, const Bytes& jpeg)
{
    Bytes data = JpegAfterJfifStart(jpeg);
    // Layout B stores a stream that begins with the start-of-image marker, so the two bytes just
    // stripped are put back and only the APP0 segments stay out.
    if (shape.layout == TiffLayoutB)
        data.insert(data.begin(), jpeg.begin(), jpeg.begin() + std::min<size_t>(2, jpeg.size()));
    return WrapInTiff(shape, data);
}

bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes buffered data and can fail by itself, so its result counts towards success.
    // Empty input still creates the file.
    bool closed = fclose(file) == 0;
    return closed && written == bytes.size();
}

bool ReadBytes(const std::string& path, Bytes* bytes)
{
    bytes->clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    BYTE chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    fclose(file);
    return true;
}

bool FileExists(const std::string& path)
{
    // Anything with attributes counts, so an existing folder gives true as well.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ReadTextLines(const std::string& path)
{
    std::vector<std::string> lines;
    Bytes bytes;
    if (!ReadBytes(path, &bytes))
        return lines;
    std::string line;
    for (BYTE byte : bytes) {
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    // Text after the last newline still makes a line, while a file ending in a newline gets no
    // extra empty one. Blank lines in between are kept.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

ScopedGdiplus::ScopedGdiplus()
{
    GdiplusStartupInput input;
    started = GdiplusStartup(&token, &input, nullptr) == Ok;
}

ScopedGdiplus::~ScopedGdiplus()
{
    if (started)
        GdiplusShutdown(token);
}

Bytes DecodeRowsTopFirst(const std::string& path, UINT* width, UINT* height)
{
    using namespace Gdiplus;
    Bytes rows;
    // GDI+ keeps a file open for as long as its bitmap lives, so a copy is decoded and the
    // original stays free. The copy can be deleted only after the bitmap is disposed.
    std::string copy = path + ".decoded";
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE))
        return rows;
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, copy.c_str(), -1, wide, MAX_PATH);
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromFile(wide, &bitmap) == Ok) {
        DllExports::GdipGetImageWidth(bitmap, width);
        DllExports::GdipGetImageHeight(bitmap, height);
        GpRect rect = {0, 0, static_cast<INT>(*width), static_cast<INT>(*height)};
        BitmapData data = {};
        if (DllExports::GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat24bppRGB,
                                           &data) == Ok) {
            for (UINT y = 0; y < *height; ++y) {
                const BYTE* row = static_cast<const BYTE*>(data.Scan0) + y * data.Stride;
                // Only the pixels are taken, three bytes each, without the row padding: a width of
                // 5 gives 15 bytes from a 16-byte row.
                rows.insert(rows.end(), row, row + 3 * *width);
            }
            DllExports::GdipBitmapUnlockBits(bitmap, &data);
        }
        DllExports::GdipDisposeImage(bitmap);
    }
    DeleteFileA(copy.c_str());
    return rows;
}
