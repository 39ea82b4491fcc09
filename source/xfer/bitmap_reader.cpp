#include "xfer/bitmap_reader.h"

#include <string.h>

#include "core/bitmap_facts.h"

namespace {

const DWORD fileHeaderSize = sizeof(BITMAPFILEHEADER);
const DWORD coreHeaderSize = sizeof(BITMAPCOREHEADER);
// A pixel array may need at most this many times the bytes the file holds
// after its headers and colour table.
const unsigned long long pixelShortfallFactor = 2;

unsigned long long PixelBytesNeeded(const BITMAPINFOHEADER* header)
{
    return static_cast<unsigned long long>(DibRowStride(header)) * DibRowCount(header);
}

void CompleteHeader(BITMAPINFOHEADER* header)
{
    if (header->biSizeImage == 0) {
        unsigned long long needed = PixelBytesNeeded(header);
        if (needed <= largestDibBlock)
            header->biSizeImage = static_cast<DWORD>(needed);
    }
    if (header->biClrUsed == 0)
        header->biClrUsed = DibColourCount(header);
}

BITMAPINFOHEADER InfoHeaderFromCore(const BITMAPCOREHEADER* core, TW_UINT16 colourCount)
{
    BITMAPINFOHEADER header = {};
    header.biSize = dibHeaderSize;
    header.biWidth = core->bcWidth;
    header.biHeight = core->bcHeight;
    header.biPlanes = core->bcPlanes;
    header.biBitCount = core->bcBitCount;
    header.biClrUsed = colourCount;
    header.biClrImportant = colourCount;
    return header;
}

// The header must describe rows that fit one 32-bit block together with
// the table; anything else would have the row walk leave the block.
bool HeaderIsUsable(BITMAPINFOHEADER* header, TW_UINT16 colourCount)
{
    if (header->biClrUsed > 0xFFFF)
        return false;
    unsigned long long needed = PixelBytesNeeded(header);
    if (needed == 0 || needed > largestDibBlock)
        return false;
    // A biSizeImage short of the rows still gets a block that holds them all.
    if (header->biSizeImage < needed)
        header->biSizeImage = static_cast<DWORD>(needed);
    header->biClrUsed = colourCount;
    unsigned long long total = static_cast<unsigned long long>(dibHeaderSize) +
                               sizeof(RGBQUAD) * colourCount + header->biSizeImage;
    return total <= largestDibBlock;
}

// Bytes from the current position to the end of the file, which the
// position keeps; -1 when the file cannot tell.
long long BytesLeftInFile(HFILE file)
{
    LONG here = _llseek(file, 0, FILE_CURRENT);
    LONG end = _llseek(file, 0, FILE_END);
    _llseek(file, here, FILE_BEGIN);
    if (here == HFILE_ERROR || end == HFILE_ERROR || end < here)
        return -1;
    return static_cast<long long>(end) - here;
}

// True when the file holds the colour table after the current position
// and enough pixel bytes after it: a file that ends early is read with its
// missing pixels zero, but a header claiming rows far beyond the file gets
// no block (a 54-byte file could otherwise ask for 4 GiB).
bool FileHoldsTableAndPixels(HFILE file, DWORD tableBytes, const BITMAPINFOHEADER* header)
{
    long long left = BytesLeftInFile(file);
    if (static_cast<long long>(tableBytes) > left)
        return false;
    unsigned long long held = static_cast<unsigned long long>(left - tableBytes);
    return PixelBytesNeeded(header) <= pixelShortfallFactor * held;
}

// An offset past what a position can hold lands at the end of the file,
// where nothing more is read.
void SeekFromStart(HFILE file, LONG start, DWORD offset)
{
    long long target = static_cast<long long>(start) + offset;
    if (target > 0x7FFFFFFFll)
        _llseek(file, 0, FILE_END);
    else
        _llseek(file, static_cast<LONG>(target), FILE_BEGIN);
}

// A biSizeImage beyond the rows is kept only as far as the file holds
// bytes for it: no block is grown for pixels that cannot be there.
void LimitPixelBlock(HFILE file, BITMAPINFOHEADER* header)
{
    DWORD needed = static_cast<DWORD>(PixelBytesNeeded(header));
    if (header->biSizeImage <= needed)
        return;
    long long left = BytesLeftInFile(file);
    DWORD available = left > 0 ? static_cast<DWORD>(left) : 0;
    if (header->biSizeImage > available)
        header->biSizeImage = available > needed ? available : needed;
}

// RGBTRIPLEs read into the front of the table become RGBQUADs, from the
// last entry back so no triple is overwritten before it is read.
void WidenCoreTable(BYTE* table, TW_UINT16 colourCount)
{
    for (int i = colourCount - 1; i >= 0; --i) {
        const BYTE* triple = table + 3 * i;
        BYTE blue = triple[0], green = triple[1], red = triple[2];
        RGBQUAD* quad = reinterpret_cast<RGBQUAD*>(table) + i;
        quad->rgbBlue = blue;
        quad->rgbGreen = green;
        quad->rgbRed = red;
        quad->rgbReserved = 0;
    }
}

// Reads count bytes, in as few reads as the file gives them, up to its
// end; the bytes read.
DWORD ReadUpTo(HFILE file, BYTE* destination, DWORD count)
{
    DWORD done = 0;
    while (done < count) {
        UINT got = _lread(file, destination + done, count - done);
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR))
            break;
        done += got;
    }
    return done;
}

} // namespace

HFILE OpenForReading(const char* path)
{
    return _lopen(path, OF_READ);
}

HGLOBAL ReadBitmapFile(const char* path)
{
    HFILE file = OpenForReading(path);
    if (file == HFILE_ERROR)
        return nullptr;

    HGLOBAL dib = ReadBitmapHeader(file);
    BITMAPINFOHEADER header;
    if (dib == nullptr || !GetDibHeader(dib, &header)) {
        if (dib != nullptr)
            GlobalFree(dib);
        _lclose(file);
        return nullptr;
    }
    DWORD tableBytes = DibColourTableSize(&header);
    DWORD size = header.biSize + tableBytes + header.biSizeImage;

    // Not zero-filled on growing: the pixels are read over it at once, and
    // only what the file does not hold is cleared.
    HGLOBAL grown = GlobalReAlloc(dib, size, GMEM_MOVEABLE);
    if (grown == nullptr) {
        GlobalFree(dib);
        _lclose(file);
        return nullptr;
    }
    BYTE* block = static_cast<BYTE*>(GlobalLock(grown));
    if (block == nullptr) {
        GlobalFree(grown);
        _lclose(file);
        return nullptr;
    }
    // A file that ends early leaves the rest of the pixels zero.
    BYTE* pixels = block + dibHeaderSize + tableBytes;
    DWORD read = ReadUpTo(file, pixels, header.biSizeImage);
    memset(pixels + read, 0, header.biSizeImage - read);
    GlobalUnlock(grown);
    _lclose(file);
    return grown;
}

HGLOBAL ReadBitmapHeader(HFILE file)
{
    LONG start = _llseek(file, 0, FILE_CURRENT);
    if (start == HFILE_ERROR)
        return nullptr;

    BITMAPFILEHEADER fileHeader;
    if (_lread(file, &fileHeader, fileHeaderSize) != fileHeaderSize)
        return nullptr;
    bool hasFileHeader = fileHeader.bfType == bitmapFileType;
    LONG headerStart = start + (hasFileHeader ? fileHeaderSize : 0);
    if (!hasFileHeader)
        _llseek(file, start, FILE_BEGIN);

    // A core header may end the file before 40 bytes could be read.
    BITMAPINFOHEADER header = {};
    UINT got = _lread(file, &header, dibHeaderSize);
    if (got == static_cast<UINT>(HFILE_ERROR) || got < sizeof(header.biSize))
        return nullptr;
    TW_UINT16 colourCount = DibColourCount(&header);
    bool core = false;
    switch (header.biSize) {
    case coreHeaderSize:
        if (got < coreHeaderSize)
            return nullptr;
        header = InfoHeaderFromCore(reinterpret_cast<BITMAPCOREHEADER*>(&header), colourCount);
        _llseek(file, headerStart + coreHeaderSize, FILE_BEGIN);
        core = true;
        break;
    case dibHeaderSize:
        if (got < dibHeaderSize)
            return nullptr;
        break;
    default:
        // 64-, 108- and 124-byte headers and whatever is not a bitmap.
        return nullptr;
    }
    CompleteHeader(&header);
    if (!HeaderIsUsable(&header, colourCount))
        return nullptr;
    DWORD fileTableBytes = core ? sizeof(RGBTRIPLE) * colourCount : sizeof(RGBQUAD) * colourCount;
    if (!FileHoldsTableAndPixels(file, fileTableBytes, &header))
        return nullptr;

    HGLOBAL block = GlobalAlloc(dibAllocFlags, dibHeaderSize + sizeof(RGBQUAD) * colourCount);
    if (block == nullptr)
        return nullptr;
    BYTE* dib = static_cast<BYTE*>(GlobalLock(block));
    if (dib == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    memcpy(dib, &header, dibHeaderSize);
    BYTE* table = dib + dibHeaderSize;
    if (colourCount != 0) {
        // Short reads leave zero entries.
        _lread(file, table, fileTableBytes);
        if (core)
            WidenCoreTable(table, colourCount);
    }
    // The file header says where the pixels start: masks or gaps before them
    // are not pixels.
    if (hasFileHeader && fileHeader.bfOffBits != 0)
        SeekFromStart(file, start, fileHeader.bfOffBits);
    LimitPixelBlock(file, reinterpret_cast<BITMAPINFOHEADER*>(dib));
    GlobalUnlock(block);
    return block;
}

DWORD ReadBitmapBits(HFILE file, BYTE* destination, DWORD count)
{
    return ReadUpTo(file, destination, count) == count ? count : 0;
}

int GetDibHeader(HGLOBAL dib, BITMAPINFOHEADER* header)
{
    if (dib == nullptr)
        return 0;
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
    if (block == nullptr)
        return 0;
    memcpy(header, block, dibHeaderSize);
    if (header->biSize != coreHeaderSize)
        CompleteHeader(header);
    GlobalUnlock(dib);
    return 1;
}

TW_UINT16 DibColourCount(const BITMAPINFOHEADER* header)
{
    WORD bitCount;
    if (header->biSize == coreHeaderSize) {
        bitCount = reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcBitCount;
    } else {
        if (header->biClrUsed != 0)
            return static_cast<TW_UINT16>(header->biClrUsed);
        bitCount = header->biBitCount;
    }
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;   // direct colour: no table
    }
}

DWORD DibColourTableSize(const BITMAPINFOHEADER* header)
{
    DWORD entrySize = header->biSize == coreHeaderSize ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    return DibColourCount(header) * entrySize;
}

DWORD DibRowStride(const BITMAPINFOHEADER* header)
{
    if (header->biWidth <= 0 || header->biBitCount == 0)
        return 0;
    unsigned long long stride = PaddedRowBytes(header->biWidth, header->biBitCount);
    return stride > largestDibBlock ? 0 : static_cast<DWORD>(stride);
}

DWORD DibRowCount(const BITMAPINFOHEADER* header)
{
    long long height = header->biHeight;
    return static_cast<DWORD>(height < 0 ? -height : height);
}
