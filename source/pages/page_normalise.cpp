#include "pages/page_normalise.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "caps/image_values.h"
#include "config/settings_store.h"
#include "core/source_context.h"
#include "pages/page_files.h"
#include "pages/page_values.h"
#include "pages/tiff_jfif.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

const WCHAR bitmapMimeType[] = L"image/bmp";

namespace {

const TW_INT32 invertPages = 1;

struct PixelTypeByFormat {
    PixelFormat format;
    TW_UINT16 pixelType;
};

// Formats not listed (4-bit, 16-bit colour, alpha, 48 and 64 bits) leave
// the pixel type as it was.
const PixelTypeByFormat pixelTypesByFormat[] = {
    {PixelFormat1bppIndexed, TWPT_BW},
    {PixelFormat8bppIndexed, TWPT_GRAY},
    {PixelFormat16bppGrayScale, TWPT_GRAY},
    {PixelFormat24bppRGB, TWPT_RGB},
    {PixelFormat32bppRGB, TWPT_RGB},
};

// The image type, ImageTypeUnknown when GDI+ could not open the file.
ImageType LoadedImageType(GpImage* image)
{
    ImageType type = ImageTypeUnknown;
    if (image != nullptr)
        GdipGetImageType(image, &type);
    return type;
}

void ReleaseImage(GpImage* image)
{
    if (image != nullptr)
        GdipDisposeImage(image);
}

void ReadValuesFromFile(const wchar_t* name)
{
    GpImage* image = nullptr;
    GdipLoadImageFromFile(name, &image);
    if (image == nullptr)
        return;
    ReadPageImageValues(image);
    GdipDisposeImage(image);
}

// Puts a file made beside the page in its place in one step: when that
// fails the page stays as it was, never deleted ahead of a move that fails.
bool ReplacePageFile(const char* replacement, const char* pageName)
{
    return MoveFileExA(replacement, pageName, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// A TIFF-wrapped JPEG page: rewritten beside it, then put in its place.
void ReplaceByJfifRewrite(TW_INT32 page)
{
    char pageName[pathBufferSize];
    char rewriteName[pathBufferSize];
    wchar_t widePage[pathBufferSize];
    if (!FormatPageName(PageFile, page, pageName) ||
        !FormatPageName(JfifRewriteFile, page, rewriteName) ||
        !FormatPageNameW(PageFile, page, widePage))
        return;
    if (RewriteTiffJpegAsJfif(pageName, rewriteName) != TiffJfifWritten)
        return;
    if (!ReplacePageFile(rewriteName, pageName))
        return;
    // The rewrite's own markers give the values without a decode.
    PageImageValues headerValues;
    if (ReadPageValuesFromHeaders(pageName, &headerValues))
        RecordPageImageValues(headerValues);
    else
        ReadValuesFromFile(widePage);
}

// A machine word at a time, then the bytes left over.
void ComplementBytes(BYTE* bytes, UINT count)
{
    UINT i = 0;
    for (; i + sizeof(size_t) <= count; i += sizeof(size_t)) {
        size_t word;
        memcpy(&word, bytes + i, sizeof(word));
        word = ~word;
        memcpy(bytes + i, &word, sizeof(word));
    }
    for (; i < count; ++i)
        bytes[i] = static_cast<BYTE>(~bytes[i]);
}

void ComplementPixels(const BitmapData& pixels)
{
    UINT rowBytes = static_cast<UINT>(abs(pixels.Stride));
    for (UINT y = 0; y < pixels.Height; ++y)
        ComplementBytes(static_cast<BYTE*>(pixels.Scan0) + static_cast<INT>(y) * pixels.Stride, rowBytes);
}

// Inverts the bitmap's pixels in place; false when they cannot be locked,
// so that no uninverted copy is ever saved over the page.
bool InvertBitmap(GpBitmap* bitmap)
{
    UINT width = 0;
    UINT height = 0;
    PixelFormat format = PixelFormatUndefined;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    GdipGetImagePixelFormat(bitmap, &format);
    GpRect whole = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    BitmapData pixels = {};
    if (GdipBitmapLockBits(bitmap, &whole, ImageLockModeRead | ImageLockModeWrite, format,
                           &pixels) != Ok)
        return false;
    ComplementPixels(pixels);
    GdipBitmapUnlockBits(bitmap, &pixels);
    return true;
}

// The page decoded by GDI+: a bitmap gives its values, a TIFF-wrapped JPEG
// of scanner types 1 and 2 is rewritten first.
void ReadValuesThroughGdiplus(TW_INT32 page, const wchar_t* widePage)
{
    GpImage* image = nullptr;
    GdipLoadImageFromFile(widePage, &image);
    switch (LoadedImageType(image)) {
    case ImageTypeBitmap:
        ReadPageImageValues(image);
        ReleaseImage(image);
        break;
    case ImageTypeUnknown:
        ReleaseImage(image);
        if (IsTiffScannerType(sourceContext.scannerType))
            ReplaceByJfifRewrite(page);
        break;
    case ImageTypeMetafile:
    default:
        ReleaseImage(image);
        break;
    }
}

bool SaveAsBitmap(GpBitmap* bitmap, const wchar_t* name)
{
    CLSID encoder;
    if (FindEncoderClsid(bitmapMimeType, &encoder) < 0)
        return false;
    return GdipSaveImageToFile(bitmap, name, &encoder, nullptr) == Ok;
}

} // namespace

PageImageValues PageValuesOfImage(GpImage* image)
{
    PageImageValues values = {};
    PixelFormat format = PixelFormatUndefined;
    if (GdipGetImagePixelFormat(image, &format) == Ok) {
        for (const PixelTypeByFormat& entry : pixelTypesByFormat) {
            if (entry.format == format) {
                values.pixelTypeKnown = true;
                values.pixelType = entry.pixelType;
                break;
            }
        }
    }
    REAL xResolution = 0.0f;
    GdipGetImageHorizontalResolution(image, &xResolution);
    values.xResolution = xResolution;
    REAL yResolution = 0.0f;
    GdipGetImageVerticalResolution(image, &yResolution);
    values.yResolution = yResolution;
    UINT width = 0;
    GdipGetImageWidth(image, &width);
    values.width = static_cast<TW_INT32>(width);
    UINT height = 0;
    GdipGetImageHeight(image, &height);
    values.length = static_cast<TW_INT32>(height);
    return values;
}

void ReadPageImageValues(GpImage* image)
{
    RecordPageImageValues(PageValuesOfImage(image));
}

void ProcessArrivedPage(TW_INT32 page)
{
    char pageName[pathBufferSize];
    wchar_t widePage[pathBufferSize];
    if (!FormatPageName(PageFile, page, pageName) || !FormatPageNameW(PageFile, page, widePage))
        return;
    // A plain bitmap or JFIF page gives its values from its headers, undecoded.
    PageImageValues headerValues;
    if (ReadPageValuesFromHeaders(pageName, &headerValues))
        RecordPageImageValues(headerValues);
    else
        ReadValuesThroughGdiplus(page, widePage);

    // The settings are read after every page: a change the UI engine makes
    // during a scan holds from the next page on.
    SettingsStore store;
    ScannerListInfo scanner = {};
    ReadScannerList(store, &scanner);
    sourceContext.scannerType = scanner.type;
    if (!IsTiffScannerType(scanner.type))
        return;
    ScanSettings settings = {settingAbsent};
    ReadScanSettings(store, &settings);
    if (settings.invert == invertPages)
        InvertPageToBitmap(page);
}

void InvertPageToBitmap(TW_INT32 page)
{
    wchar_t widePage[pathBufferSize];
    char pageName[pathBufferSize];
    char tempName[pathBufferSize];
    wchar_t wideTemp[pathBufferSize];
    if (!FormatPageNameW(PageFile, page, widePage) || !FormatPageName(PageFile, page, pageName) ||
        !FormatPageName(InvertedBitmapFile, page, tempName) ||
        !FormatPageNameW(InvertedBitmapFile, page, wideTemp))
        return;

    // A page whose headers the source reads is one GDI+ opens as a bitmap;
    // only another is loaded to learn what it is.
    ImageType type = ImageTypeBitmap;
    PageImageValues headerValues;
    if (!ReadPageValuesFromHeaders(pageName, &headerValues)) {
        GpImage* image = nullptr;
        GdipLoadImageFromFile(widePage, &image);
        type = LoadedImageType(image);
        ReleaseImage(image);
    }

    // The bitmap comes from the page itself, or from a JFIF rewrite of a
    // TIFF-wrapped page made beside it for the purpose.
    char jfifName[pathBufferSize] = "";
    wchar_t wideJfif[pathBufferSize] = L"";
    const wchar_t* source = widePage;
    switch (type) {
    case ImageTypeBitmap:
        break;
    case ImageTypeUnknown:
        if (!IsTiffScannerType(sourceContext.scannerType))
            return;
        if (FormatPageName(InversionJfifFile, page, jfifName) &&
            FormatPageNameW(InversionJfifFile, page, wideJfif) &&
            RewriteTiffJpegAsJfif(pageName, jfifName) == TiffJfifWritten) {
            source = wideJfif;
        } else {
            jfifName[0] = '\0';
        }
        break;
    case ImageTypeMetafile:
    default:
        return;
    }

    GpBitmap* bitmap = nullptr;
    GdipCreateBitmapFromFile(source, &bitmap);
    bool saved = false;
    if (bitmap != nullptr) {
        saved = InvertBitmap(bitmap) && SaveAsBitmap(bitmap, wideTemp);
        GdipDisposeImage(bitmap);
    }
    if (jfifName[0] != '\0')
        DeleteFileA(jfifName);
    if (saved)
        ReplacePageFile(tempName, pageName);
}

int FindEncoderClsid(const WCHAR* mimeType, CLSID* clsid)
{
    UINT count = 0;
    UINT size = 0;
    GdipGetImageEncodersSize(&count, &size);
    if (size == 0)
        return -1;
    ImageCodecInfo* encoders = static_cast<ImageCodecInfo*>(malloc(size));
    if (encoders == nullptr)
        return -1;
    int found = -1;
    if (GdipGetImageEncoders(count, size, encoders) == Ok) {
        for (UINT i = 0; i < count; ++i) {
            if (wcscmp(encoders[i].MimeType, mimeType) == 0) {
                *clsid = encoders[i].Clsid;
                found = static_cast<int>(i);
                break;
            }
        }
    }
    free(encoders);
    return found;
}
