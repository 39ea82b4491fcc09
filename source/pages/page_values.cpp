/*
 * Gives a page's image values from its file headers alone and records such values as the current
 * ones. A bitmap's start is read into one zeroed header block, turned into a common pixel shape by
 * the core or info path, then checked against the file's length before a value is handed out. A
 * refused bitmap leaves the caller's values untouched, so the JFIF reader can be tried next.
 */
#include "pages/page_values.h"

#include <string.h>

#include "caps/image_values.h"
#include "core/bitmap_facts.h"
#include "core/source_context.h"
#include "pages/jfif_values.h"

namespace {

const DWORD fileHeaderBytes = sizeof(BITMAPFILEHEADER);
const DWORD coreHeaderBytes = sizeof(BITMAPCOREHEADER);
const DWORD infoHeaderBytes = sizeof(BITMAPINFOHEADER);
const DWORD v5HeaderBytes = sizeof(BITMAPV5HEADER);
const DWORD redMask = 0x00FF0000;
const DWORD greenMask = 0x0000FF00;
const DWORD blueMask = 0x000000FF;
const DWORD alphaMask = 0xFF000000;

// GDI+ takes its default resolution when either value is 0 or the header
// has none.
const float defaultResolution = 96.0f;

struct PixelTypeByDepth {
    WORD bitCount;
    // Separates a depth that is accepted without a pixel type (4 bits) from one that is missing
    // from the table (16 bits), which refuses the file.
    bool known;
    TW_UINT16 pixelType;
};

// As GDI+ gives the formats (1- and 8-bit indexed, 24- and 32-bit colour;
// 4-bit indexed maps to no pixel type).
const PixelTypeByDepth pixelTypesByDepth[] = {
    {1, true, TWPT_BW},
    {4, false, 0},
    {8, true, TWPT_GRAY},
    {24, true, TWPT_RGB},
    {32, true, TWPT_RGB},
};

const PixelTypeByDepth* FindDepth(WORD bitCount)
{
    for (const PixelTypeByDepth& depth : pixelTypesByDepth) {
        if (depth.bitCount == bitCount)
            return &depth;
    }
    return nullptr;
}

// Entries of a full colour table: 8 bits give 256, while 24 and 32 bits give 0.
DWORD TableEntries(WORD bitCount)
{
    return bitCount <= 8 ? 1u << bitCount : 0;
}

float ResolutionFromPixelsPerMetre(LONG pixelsPerMetre)
{
    return static_cast<float>(pixelsPerMetre * metresPerInch);
}

// The headers as far as the file holds them, with its length.
struct BitmapHeaders {
    BITMAPFILEHEADER file;
    BITMAPV5HEADER info;   // zero after the file's own header size
    DWORD headerBytesRead;
    unsigned long long fileBytes;
};

bool ReadHeaders(const char* path, BitmapHeaders* headers)
{
    BYTE bytes[fileHeaderBytes + v5HeaderBytes] = {};
    unsigned long long fileBytes = 0;
    DWORD read = ReadFileStart(path, bytes, sizeof(bytes), &fileBytes);
    // The file header and the 4-byte size field after it, 18 bytes, are the least needed to tell
    // which header follows.
    if (read < fileHeaderBytes + sizeof(DWORD))
        return false;
    memset(headers, 0, sizeof(*headers));
    memcpy(&headers->file, bytes, fileHeaderBytes);
    DWORD infoBytes = read - fileHeaderBytes;
    DWORD ownBytes = 0;
    memcpy(&ownBytes, bytes + fileHeaderBytes, sizeof(ownBytes));
    // Stops at the header's own size, so that colour table or pixel bytes after a 40-byte header
    // don't show up as V5 fields. The bytes read bound it too, so a huge size field cannot overrun
    // the block.
    memcpy(&headers->info, bytes + fileHeaderBytes, ownBytes < infoBytes ? ownBytes : infoBytes);
    headers->headerBytesRead = infoBytes;
    headers->fileBytes = fileBytes;
    return true;
}

// The shape of the pixels a header describes; false for a header outside
// the kinds that ReadBitmapPageValues takes.
struct PixelShape {
    LONG width;
    DWORD rows;
    WORD bitCount;
    DWORD tableBytes;
    float xResolution;
    float yResolution;
};

bool CoreShape(const BITMAPCOREHEADER& core, PixelShape* shape)
{
    // The depth table also serves info headers, so 32 bits must be refused here separately.
    if (core.bcPlanes != 1 || core.bcBitCount == 32 || FindDepth(core.bcBitCount) == nullptr)
        return false;
    shape->width = core.bcWidth;
    shape->rows = core.bcHeight;
    shape->bitCount = core.bcBitCount;
    // A core header has no used-colours field, so the table is always full: 8 bits take 256 * 3 =
    // 768 bytes.
    shape->tableBytes = sizeof(RGBTRIPLE) * TableEntries(core.bcBitCount);
    shape->xResolution = defaultResolution;
    shape->yResolution = defaultResolution;
    return true;
}

bool HasUsualColourMasks(const BITMAPV5HEADER& info)
{
    return info.bV5RedMask == redMask && info.bV5GreenMask == greenMask &&
           info.bV5BlueMask == blueMask && (info.bV5AlphaMask == 0 || info.bV5AlphaMask == alphaMask);
}

bool InfoShape(const BITMAPV5HEADER& info, PixelShape* shape)
{
    bool plain = info.bV5Size == infoHeaderBytes && info.bV5Compression == BI_RGB;
    bool masked = info.bV5Size == v5HeaderBytes && info.bV5BitCount == 32 &&
                  info.bV5Compression == BI_BITFIELDS && HasUsualColourMasks(info);
    if (!(plain || masked) || info.bV5Planes != 1 || FindDepth(info.bV5BitCount) == nullptr)
        return false;
    DWORD entries = TableEntries(info.bV5BitCount);
    // At 24 and 32 bits entries is 0, so any nonzero colour count refuses the header.
    if (info.bV5ClrUsed > entries)
        return false;
    // 0x80000000 has no positive counterpart in a LONG, so the negation below would overflow.
    if (info.bV5Height == 0 || info.bV5Height == static_cast<LONG>(0x80000000))
        return false;
    // A negative resolution is GDI+'s to give.
    if (info.bV5XPelsPerMeter < 0 || info.bV5YPelsPerMeter < 0)
        return false;
    shape->width = info.bV5Width;
    // A negative height marks rows stored top-down; only their number matters here.
    shape->rows = static_cast<DWORD>(info.bV5Height < 0 ? -info.bV5Height : info.bV5Height);
    shape->bitCount = info.bV5BitCount;
    shape->tableBytes = sizeof(RGBQUAD) * (info.bV5ClrUsed != 0 ? info.bV5ClrUsed : entries);
    // One zero is enough to drop both values, even if the other is set.
    if (info.bV5XPelsPerMeter == 0 || info.bV5YPelsPerMeter == 0) {
        shape->xResolution = defaultResolution;
        shape->yResolution = defaultResolution;
    } else {
        shape->xResolution = ResolutionFromPixelsPerMetre(info.bV5XPelsPerMeter);
        shape->yResolution = ResolutionFromPixelsPerMetre(info.bV5YPelsPerMeter);
    }
    return true;
}

} // namespace

DWORD ReadFileStart(const char* path, BYTE* buffer, DWORD size, unsigned long long* fileBytes)
{
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return 0;
    UINT read = _lread(file, buffer, size);
    // Seeking to the end gives the length but moves the position, so it comes after the read.
    LONG end = _llseek(file, 0, FILE_END);
    _lclose(file);
    if (read == static_cast<UINT>(HFILE_ERROR) || end == HFILE_ERROR)
        return 0;
    *fileBytes = static_cast<unsigned long long>(end);
    return read;
}

bool ReadPageValuesFromHeaders(const char* path, PageImageValues* values)
{
    return ReadBitmapPageValues(path, values) || ReadJfifPageValues(path, values);
}

void RecordPageImageValues(const PageImageValues& values)
{
    // With an unknown type the previous current pixel type stays in force.
    if (values.pixelTypeKnown)
        SetCurrentPixelType(values.pixelType);
    SetCurrentXResolution(WholePageResolution(values.xResolution));
    SetCurrentYResolution(WholePageResolution(values.yResolution));
    sourceContext.imageWidth = values.width;
    sourceContext.imageLength = values.length;
}

bool ReadBitmapPageValues(const char* path, PageImageValues* values)
{
    BitmapHeaders headers;
    if (!ReadHeaders(path, &headers) || headers.file.bfType != bitmapFileType)
        return false;
    DWORD headerBytes = headers.info.bV5Size;
    // A header cut off by the end of the file would otherwise pass with zeros in its missing
    // fields.
    if (headers.headerBytesRead < headerBytes)
        return false;
    PixelShape shape = {};
    bool known = false;
    if (headerBytes == coreHeaderBytes) {
        BITMAPCOREHEADER core;
        // The core layout has 16-bit sizes, so the same leading bytes are reinterpreted, not read
        // through the V5 fields.
        memcpy(&core, &headers.info, sizeof(core));
        known = CoreShape(core, &shape);
    } else if (headerBytes == infoHeaderBytes || headerBytes == v5HeaderBytes)
        known = InfoShape(headers.info, &shape);
    if (!known || shape.width <= 0 || shape.rows == 0)
        return false;

    // Every pixel must be in the file, after the headers and the table.
    unsigned long long stride = PaddedRowBytes(shape.width, shape.bitCount);
    unsigned long long pixelsStart = headers.file.bfOffBits;
    // An 8-bit page with a 40-byte header and full table needs its pixels at 14 + 40 + 1024 = 1078
    // or later. The 64-bit sum keeps a large stride times rows from wrapping round to a small
    // number.
    if (pixelsStart < fileHeaderBytes + headerBytes + shape.tableBytes ||
        pixelsStart + stride * shape.rows > headers.fileBytes)
        return false;

    // Never null here: both shape functions refuse a depth that the table lacks.
    const PixelTypeByDepth* depth = FindDepth(shape.bitCount);
    values->pixelTypeKnown = depth->known;
    values->pixelType = depth->pixelType;
    values->xResolution = shape.xResolution;
    values->yResolution = shape.yResolution;
    values->width = shape.width;
    values->length = static_cast<TW_INT32>(shape.rows);
    return true;
}
