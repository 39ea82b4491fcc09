#include "xfer/transfer_file.h"

#include <stdio.h>
#include <string.h>

#include <objidl.h>
#include <gdiplus.h>

#include "config/platform_folders.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "pages/page_files.h"
#include "pages/page_normalise.h"
#include "xfer/bitmap_reader.h"
#include "xfer/transfer_dib.h"

using namespace Gdiplus::DllExports;

namespace {

// The whole file in a moveable block, or null; size receives its length.
HGLOBAL ReadWholeFile(const char* path, DWORD* size)
{
    HFILE file = OpenForReading(path);
    if (file == HFILE_ERROR)
        return nullptr;
    LONG end = _llseek(file, 0, FILE_END);
    _llseek(file, 0, FILE_BEGIN);
    *size = end > 0 ? static_cast<DWORD>(end) : 0;
    HGLOBAL block = *size > 0 ? GlobalAlloc(GMEM_MOVEABLE, *size) : nullptr;
    BYTE* bytes = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    bool whole = bytes != nullptr && ReadBitmapBits(file, bytes, *size) == *size;
    if (bytes != nullptr)
        GlobalUnlock(block);
    _lclose(file);
    if (!whole && block != nullptr) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

// Depths whose rows go out as image information describes them: indexed
// 1, 4 and 8 bits and 24-bit colour. A 32-bit page taken as it is would
// reach a memory transfer as 4-byte pixels cut into 3-byte groups.
const Gdiplus::PixelFormat deliverableFormats[] = {
    PixelFormat1bppIndexed, PixelFormat4bppIndexed, PixelFormat8bppIndexed, PixelFormat24bppRGB};
const WORD deliverableBitCounts[] = {1, 4, 8, 24};

bool IsDeliverableFormat(Gdiplus::PixelFormat format)
{
    for (Gdiplus::PixelFormat deliverable : deliverableFormats) {
        if (deliverable == format)
            return true;
    }
    return false;
}

bool HasDeliverableDepth(HGLOBAL dib)
{
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    bool deliverable = false;
    for (WORD bitCount : deliverableBitCounts)
        deliverable = deliverable || (header != nullptr && header->biBitCount == bitCount);
    GlobalUnlock(dib);
    return deliverable;
}

// Saves the image as a bitmap file, first as 24-bit colour when its depth
// is not one the transfers deliver.
bool SaveAsDeliverableBitmap(Gdiplus::GpImage* image, const wchar_t* name, const CLSID* encoder)
{
    Gdiplus::PixelFormat format = 0;
    GdipGetImagePixelFormat(image, &format);
    if (IsDeliverableFormat(format))
        return GdipSaveImageToFile(image, name, encoder, nullptr) == Gdiplus::Ok;
    UINT width = 0, height = 0;
    GdipGetImageWidth(image, &width);
    GdipGetImageHeight(image, &height);
    Gdiplus::GpBitmap* colour = nullptr;
    if (GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width), static_cast<INT>(height),
                             PixelFormat24bppRGB, static_cast<Gdiplus::GpBitmap*>(image),
                             &colour) != Gdiplus::Ok)
        return false;
    bool saved = GdipSaveImageToFile(colour, name, encoder, nullptr) == Gdiplus::Ok;
    GdipDisposeImage(colour);
    return saved;
}

// Content that GDI+ decodes but the reader does not take (a JFIF page, a
// bitmap with a newer header) or whose depth the transfers cannot deliver
// is stored again over the transfer file as a plain bitmap. It is decoded
// from memory, so the file is free for the save.
bool RewriteAsBitmapFile(const char* transferName)
{
    DWORD size = 0;
    HGLOBAL content = ReadWholeFile(transferName, &size);
    if (content == nullptr)
        return false;
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(content, TRUE, &stream) != S_OK) {
        GlobalFree(content);
        return false;
    }
    // The block may be larger than the file; the stream ends where the file does.
    ULARGE_INTEGER streamSize;
    streamSize.QuadPart = size;
    stream->SetSize(streamSize);
    bool saved = false;
    Gdiplus::GpImage* image = nullptr;
    CLSID bitmapEncoder;
    wchar_t wideTransfer[pathBufferSize];
    if (GdipLoadImageFromStream(stream, &image) == Gdiplus::Ok &&
        FindEncoderClsid(bitmapMimeType, &bitmapEncoder) >= 0 &&
        FormatPageNameW(TransferFile, 0, wideTransfer)) {
        saved = SaveAsDeliverableBitmap(image, wideTransfer, &bitmapEncoder);
    }
    if (image != nullptr)
        GdipDisposeImage(image);
    stream->Release();   // frees the content with it
    return saved;
}

} // namespace

BOOL PrepareTransfer(TW_INT32 page, TW_UINT32* rowLength)
{
    char pageName[pathBufferSize];
    FormatPageName(PageFile, page, pageName);
    EndTransfer();

    char transferName[pathBufferSize] = "";
    BOOL copied = pageName[0] != '\0' && bScnFile2BmpFile(pageName, transferName);
    DeleteFileA(pageName);
    if (!copied)
        return FALSE;
    HGLOBAL dib = ReadBitmapFile(transferName);
    if (dib != nullptr && !HasDeliverableDepth(dib)) {
        GlobalFree(dib);
        dib = nullptr;
    }
    if (dib == nullptr && RewriteAsBitmapFile(transferName))
        dib = ReadBitmapFile(transferName);
    return HoldTransferDib(dib, rowLength);
}

BOOL bScnFile2BmpFile(const char* pageName, char* transferName)
{
    wchar_t widePage[pathBufferSize];
    if (!WidenPath(pageName, widePage))
        return FALSE;
    Gdiplus::GpImage* image = nullptr;
    GdipLoadImageFromFile(widePage, &image);

    if (TraceIsOn()) {
        char folder[pathBufferSize];
        GetPageFolder(pathBufferSize, folder);
        TraceLog("   TWAIN temp path =%s", folder);
    }
    wchar_t wideTransfer[pathBufferSize];
    BOOL result = FormatPageNameW(TransferFile, 0, wideTransfer) &&
                  CopyFileW(widePage, wideTransfer, FALSE);
    if (result) {
        TraceLog(" bScnFile2BmpFile successfully saved image...");
        FormatPageName(TransferFile, 0, transferName);
        UINT width = 0, height = 0;
        if (image != nullptr) {
            GdipGetImageWidth(image, &width);
            GdipGetImageHeight(image, &height);
        }
        sourceContext.imageWidth = static_cast<TW_INT32>(width);
        sourceContext.imageLength = static_cast<TW_INT32>(height);
    }
    if (image != nullptr)
        GdipDisposeImage(image);
    return result;
}
