#include "xfer/transfer_file.h"

#include <stdlib.h>
#include <string.h>

#include "config/platform_folders.h"
#include "core/bitmap_facts.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "pages/page_files.h"
#include "xfer/bitmap_reader.h"
#include "xfer/transfer_dib.h"

using namespace Gdiplus::DllExports;

namespace {

// Depths whose rows go out as image information describes them: indexed
// 1, 4 and 8 bits and 24-bit colour. A 32-bit page taken as it is would
// reach a memory transfer as 4-byte pixels cut into 3-byte groups.
struct DeliverableDepth {
    Gdiplus::PixelFormat format;
    WORD bitCount;
};
const DeliverableDepth deliverableDepths[] = {
    {PixelFormat1bppIndexed, 1},
    {PixelFormat4bppIndexed, 4},
    {PixelFormat8bppIndexed, 8},
    {PixelFormat24bppRGB, 24},
};
const Gdiplus::PixelFormat fallbackFormat = PixelFormat24bppRGB;

const DeliverableDepth* FindDeliverableFormat(Gdiplus::PixelFormat format)
{
    for (const DeliverableDepth& depth : deliverableDepths) {
        if (depth.format == format)
            return &depth;
    }
    return nullptr;
}

// Uncompressed rows of a deliverable depth: compressed ones (run-length
// encoded) would go out as they are stored, not as the pixels they code.
bool IsDeliverableHeader(const BITMAPINFOHEADER& header)
{
    if (header.biCompression != BI_RGB)
        return false;
    for (const DeliverableDepth& depth : deliverableDepths) {
        if (depth.bitCount == header.biBitCount)
            return true;
    }
    return false;
}

// The completed header of a file the bitmap reader takes; false otherwise.
bool ReadTakenHeader(const char* path, BITMAPINFOHEADER* header)
{
    HFILE file = OpenForReading(path);
    if (file == HFILE_ERROR)
        return false;
    HGLOBAL block = ReadBitmapHeader(file);
    _lclose(file);
    if (block == nullptr)
        return false;
    bool read = GetDibHeader(block, header) != 0;
    GlobalFree(block);
    return read;
}

LONG PixelsPerMetre(Gdiplus::REAL dotsPerInch)
{
    return static_cast<LONG>(dotsPerInch / metresPerInch + 0.5);
}

// The palette of an indexed image as RGBQUADs, at most `entries` of them;
// the number written.
DWORD CopyPalette(Gdiplus::GpBitmap* bitmap, RGBQUAD* table, DWORD entries)
{
    INT size = 0;
    if (entries == 0 || GdipGetImagePaletteSize(bitmap, &size) != Gdiplus::Ok ||
        size < static_cast<INT>(sizeof(Gdiplus::ColorPalette)))
        return 0;
    Gdiplus::ColorPalette* palette = static_cast<Gdiplus::ColorPalette*>(malloc(size));
    DWORD copied = 0;
    if (palette != nullptr && GdipGetImagePalette(bitmap, palette, size) == Gdiplus::Ok) {
        copied = palette->Count < entries ? palette->Count : entries;
        for (DWORD i = 0; i < copied; ++i) {
            Gdiplus::ARGB colour = palette->Entries[i];
            table[i].rgbBlue = static_cast<BYTE>(colour);
            table[i].rgbGreen = static_cast<BYTE>(colour >> 8);
            table[i].rgbRed = static_cast<BYTE>(colour >> 16);
            table[i].rgbReserved = 0;
        }
    }
    free(palette);
    return copied;
}

} // namespace

HGLOBAL DibFromBitmap(Gdiplus::GpBitmap* bitmap)
{
    UINT width = 0, height = 0;
    Gdiplus::PixelFormat format = PixelFormatUndefined;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    GdipGetImagePixelFormat(bitmap, &format);
    const DeliverableDepth* depth = FindDeliverableFormat(format);
    if (depth == nullptr)
        depth = FindDeliverableFormat(fallbackFormat);
    Gdiplus::REAL xResolution = 0.0f, yResolution = 0.0f;
    GdipGetImageHorizontalResolution(bitmap, &xResolution);
    GdipGetImageVerticalResolution(bitmap, &yResolution);

    BITMAPINFOHEADER header = {};
    header.biSize = dibHeaderSize;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = depth->bitCount;
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = PixelsPerMetre(xResolution);
    header.biYPelsPerMeter = PixelsPerMetre(yResolution);
    header.biClrUsed = DibColourCount(&header);
    DWORD stride = DibRowStride(&header);
    unsigned long long pixelBytes = 1ull * stride * height;
    DWORD tableBytes = sizeof(RGBQUAD) * header.biClrUsed;
    unsigned long long total = dibHeaderSize + tableBytes + pixelBytes;
    if (header.biWidth <= 0 || header.biHeight <= 0 || stride == 0 || total > largestDibBlock)
        return nullptr;
    header.biSizeImage = static_cast<DWORD>(pixelBytes);

    HGLOBAL dib = GlobalAlloc(dibAllocFlags, static_cast<SIZE_T>(total));
    BYTE* block = dib != nullptr ? static_cast<BYTE*>(GlobalLock(dib)) : nullptr;
    if (block == nullptr) {
        if (dib != nullptr)
            GlobalFree(dib);
        return nullptr;
    }
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block + dibHeaderSize);
    header.biClrImportant = CopyPalette(bitmap, table, header.biClrUsed);
    memcpy(block, &header, dibHeaderSize);

    // GDI+ writes the rows straight into the block, bottom row first as a
    // DIB stores them.
    BYTE* pixels = block + dibHeaderSize + tableBytes;
    Gdiplus::BitmapData rows = {};
    rows.Width = width;
    rows.Height = height;
    rows.Stride = -static_cast<INT>(stride);
    rows.PixelFormat = depth->format;
    rows.Scan0 = pixels + 1ull * (height - 1) * stride;
    Gdiplus::GpRect whole = {0, 0, header.biWidth, header.biHeight};
    bool decoded = GdipBitmapLockBits(bitmap, &whole,
                                      Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                      depth->format, &rows) == Gdiplus::Ok;
    if (decoded)
        GdipBitmapUnlockBits(bitmap, &rows);
    GlobalUnlock(dib);
    if (!decoded) {
        GlobalFree(dib);
        return nullptr;
    }
    return dib;
}

BOOL PrepareTransfer(TW_INT32 page, TW_UINT32* rowLength)
{
    char pageName[pathBufferSize];
    FormatPageName(PageFile, page, pageName);
    EndTransfer();

    char transferName[pathBufferSize] = "";
    TransferContent content = {false, nullptr};
    BOOL moved = pageName[0] != '\0' && bScnFile2BmpFile(pageName, transferName, &content);
    // A page that had to be copied goes now; a moved one is gone already.
    DeleteFileA(pageName);
    if (!moved)
        return FALSE;
    HGLOBAL dib = nullptr;
    if (content.readerTakes) {
        dib = ReadBitmapFile(transferName);
    } else if (content.decoded != nullptr) {
        dib = DibFromBitmap(content.decoded);
        GdipDisposeImage(content.decoded);
    }
    return HoldTransferDib(dib, rowLength);
}

BOOL bScnFile2BmpFile(const char* pageName, char* transferName, TransferContent* content)
{
    content->readerTakes = false;
    content->decoded = nullptr;
    wchar_t widePage[pathBufferSize];
    if (!WidenPath(pageName, widePage))
        return FALSE;

    if (TraceIsOn()) {
        char folder[pathBufferSize];
        GetPageFolder(pathBufferSize, folder);
        TraceLog("   TWAIN temp path =%s", folder);
    }
    wchar_t wideTransfer[pathBufferSize];
    wchar_t wideEarlier[pathBufferSize];
    if (!FormatPageNameW(TransferFile, 0, wideTransfer) ||
        !FormatPageNameW(EarlierTransferFile, 0, wideEarlier))
        return FALSE;
    // Removing a file of a whole page costs about as much as reading it:
    // the earlier transfer file is renamed out of the way now and removed
    // once this transfer has ended.
    BOOL setAside = MoveFileExW(wideTransfer, wideEarlier, MOVEFILE_REPLACE_EXISTING);
    if (!MoveFileExW(widePage, wideTransfer, MOVEFILE_REPLACE_EXISTING) &&
        !CopyFileW(widePage, wideTransfer, FALSE)) {
        if (setAside)
            MoveFileExW(wideEarlier, wideTransfer, MOVEFILE_REPLACE_EXISTING);
        return FALSE;
    }
    TraceLog(" bScnFile2BmpFile successfully saved image...");
    FormatPageName(TransferFile, 0, transferName);

    UINT width = 0, height = 0;
    BITMAPINFOHEADER header;
    if (ReadTakenHeader(transferName, &header) && IsDeliverableHeader(header)) {
        content->readerTakes = true;
        width = static_cast<UINT>(header.biWidth);
        height = DibRowCount(&header);
    } else {
        // Decoded once, from the file: the decode also gives the DIB.
        Gdiplus::GpBitmap* decoded = nullptr;
        if (GdipCreateBitmapFromFile(wideTransfer, &decoded) == Gdiplus::Ok && decoded != nullptr) {
            content->decoded = decoded;
            GdipGetImageWidth(decoded, &width);
            GdipGetImageHeight(decoded, &height);
        } else if (decoded != nullptr) {
            GdipDisposeImage(decoded);
        }
    }
    sourceContext.imageWidth = static_cast<TW_INT32>(width);
    sourceContext.imageLength = static_cast<TW_INT32>(height);
    return TRUE;
}

void RemoveEarlierTransferFile()
{
    char earlier[pathBufferSize];
    if (FormatPageName(EarlierTransferFile, 0, earlier))
        DeleteFileA(earlier);
}
