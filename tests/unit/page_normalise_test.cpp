// Page normalisation: the values read from each arriving page, the TIFF
// rewrite for scanner types 1 and 2, and inversion when the settings ask.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include <gdiplus.h>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "pages/page_files.h"
#include "pages/page_normalise.h"
#include "pages/tiff_jfif.h"
#include "support/image_fixtures.h"
#include "support/settings_fixture.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

using namespace Gdiplus;

namespace {

// Values no page gives, set before each call so a change shows.
const TW_UINT16 presetPixelType = TWPT_PALETTE;
const float presetResolution = 1.0f;
const TW_INT32 presetSize = -1;
// Neighbouring pixel-per-metre values lie 0.0254 dpi apart, so 0.01 absorbs the 0.0006 lost at 300
// dpi and still tells one header value from the next.
const float resolutionTolerance = 0.01f;   // pixels per metre round to 299.9994 dpi

std::string PageFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "\\QL_TWAIN\\";
}

// Page 7 gives ...\7 with no suffix, ...\7_7 with "_7" and ...\7__ with "__". A suffix that
// repeats the page number has to be spelled out by the caller.
std::string PagePath(int page, const char* suffix = "")
{
    return PageFolder() + std::to_string(page) + suffix;
}

// Turns each char into one wchar_t without a code page, which is right for ASCII only. It serves
// the GDI+ calls, which take wide file names, so these tests need a temporary path in ASCII.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Call this before ProcessArrivedPage and after any step that could set the values itself. The
// scanner type is not among the presets, so a test may choose it before or after.
void PresetValues()
{
    SetCurrentPixelType(presetPixelType);
    SetCurrentXResolution(presetResolution);
    SetCurrentYResolution(presetResolution);
    sourceContext.imageWidth = presetSize;
    sourceContext.imageLength = presetSize;
}

// Has a meaning only after PresetValues. Comparing floats exactly is right here, since 1.0f is
// stored and read back with no arithmetic between.
void ExpectValuesUntouched()
{
    EXPECT_EQ(GetCurrentPixelType(), presetPixelType);
    EXPECT_EQ(GetCurrentXResolution(), presetResolution);
    EXPECT_EQ(GetCurrentYResolution(), presetResolution);
    EXPECT_EQ(sourceContext.imageWidth, presetSize);
    EXPECT_EQ(sourceContext.imageLength, presetSize);
}

// A BMP file's pixel array with its rows top row first, and its depth.
struct BitmapPixelsRead {
    // Stays 0 when the headers are refused. If only the pixel array is cut short, depth and size
    // are filled in and rows alone stays empty, so a test should compare rows and not just the
    // header values.
    WORD bits = 0;
    LONG width = 0;
    // Held as a positive number even for a top-down file, whose header stores it negative.
    LONG height = 0;
    // Holds whole strides, including any padding at the end of a row.
    Bytes rows;
};

BitmapPixelsRead ReadBitmapPixels(const Bytes& file)
{
    BitmapPixelsRead read;
    // The two headers take 14 + 40 = 54 bytes. Checking the size first keeps the signature test
    // and both copies below within the file.
    if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' ||
        file[1] != 'M')
        return read;
    BITMAPFILEHEADER fileHeader;
    BITMAPINFOHEADER info;
    // The headers are copied out because the info header starts at offset 14, where a pointer cast
    // to the structure would be misaligned.
    memcpy(&fileHeader, file.data(), sizeof(fileHeader));
    memcpy(&info, file.data() + sizeof(fileHeader), sizeof(info));
    read.bits = info.biBitCount;
    read.width = info.biWidth;
    read.height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    DWORD stride = BitmapStride(read.width, read.bits);
    // bfOffBits leads past any colour table, so palette entries are not part of what is compared.
    // This check must come before the loop, which reads every row through a raw pointer.
    if (fileHeader.bfOffBits + stride * read.height > file.size())
        return read;
    for (LONG y = 0; y < read.height; ++y) {
        // A positive height means the bottom row is stored first: with 5 rows, y = 0 reads stored
        // row 4 and y = 4 reads stored row 0. A negative height means the stored order is already
        // top first.
        LONG stored = info.biHeight < 0 ? y : read.height - 1 - y;
        const BYTE* row = file.data() + fileHeader.bfOffBits + stored * stride;
        read.rows.insert(read.rows.end(), row, row + stride);
    }
    return read;
}

// The pixels GDI+ decodes from a file, 24-bit rows top row first.
Bytes DecodeRgbRows(const std::string& path)
{
    // Stays empty when the file cannot be loaded or locked, so callers check the size or emptiness
    // before they rely on a comparison.
    Bytes rows;
    GpBitmap* bitmap = nullptr;
    if (DllExports::GdipCreateBitmapFromFile(Widen(path).c_str(), &bitmap) != Ok)
        return rows;
    UINT width = 0;
    UINT height = 0;
    DllExports::GdipGetImageWidth(bitmap, &width);
    DllExports::GdipGetImageHeight(bitmap, &height);
    // The lock covers the whole image and asks for 24-bit output, so GDI+ converts whatever the
    // file holds. The bytes come in blue, green, red order, the same as in a 24-bit BMP, which
    // makes the two directly comparable.
    GpRect rect = {0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    BitmapData data = {};
    if (DllExports::GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat24bppRGB,
                                       &data) == Ok) {
        for (UINT y = 0; y < height; ++y) {
            // Stride may be larger than 3 * width, so rows are found by stride but copied without
            // padding. The result equals BMP rows only for widths that need none, such as 16
            // pixels (48 bytes) or 8 pixels (24 bytes).
            const BYTE* row = static_cast<const BYTE*>(data.Scan0) + y * data.Stride;
            rows.insert(rows.end(), row, row + 3 * width);
        }
        DllExports::GdipBitmapUnlockBits(bitmap, &data);
    }
    // GDI+ keeps the file open until the image is disposed of; without this the caller's
    // DeleteFileA on the same path would fail.
    DllExports::GdipDisposeImage(bitmap);
    return rows;
}

// Works on its own copy, so the caller's bytes stay as they were. Padding would be flipped along
// with the pixels, which is why the inversion tests use widths whose rows fill the stride.
Bytes Complemented(Bytes bytes)
{
    // The complement is computed as an int, so the cast cuts it back to one byte: 0x0F becomes
    // 0xF0.
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(~b);
    return bytes;
}

// Gives the expected rows in the order ReadBitmapPixels returns them, so a page can be compared
// with its source whichever way up either one is stored.
Bytes TopFirstRows(const BitmapShape& shape)
{
    Bytes pixels = BitmapPixels(shape);
    DWORD stride = BitmapStride(shape.width, shape.bits);
    if (shape.topDown)
        return pixels;
    Bytes rows;
    // y is signed, so the loop ends when it passes below 0; an unsigned counter would never
    // satisfy y < 0.
    for (LONG y = shape.height - 1; y >= 0; --y)
        rows.insert(rows.end(), pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride);
    return rows;
}

class PageNormaliseTest : public ::testing::Test {
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so GDI+ is running
    // for the whole of each test.
    ScopedGdiplus gdiplus;

    // Both the settings and the page folder outlive a single test, so they are cleared here as
    // well as in TearDown, in case an earlier run was cut off. The folder must go first, because
    // CreateDirectoryA fails on one that exists.
    void SetUp() override
    {
        ASSERT_TRUE(gdiplus.started);
        RemoveSettings();
        RemoveFolderTree(PageFolder());
        ASSERT_TRUE(CreateDirectoryA(PageFolder().c_str(), nullptr));
        // sourceContext is shared by the whole process; without this reset a type set by one test
        // would carry over to the next.
        sourceContext.scannerType = settingAbsentType;
    }
    void TearDown() override
    {
        RemoveFolderTree(PageFolder());
        RemoveSettings();
    }

    // Marks a table row that writes no settings at all, and doubles as the scanner type each test
    // starts from.
    static const TW_INT32 settingAbsentType = -1;

    // The folder holds the page file alone, of this page's own files.
    void ExpectOnlyPageFileLeft(int page)
    {
        const std::string n = std::to_string(page);
        EXPECT_TRUE(FileExists(PagePath(page)));
        for (const std::string& suffix : {"_" + n, "_" + n + ".jpg", std::string("__")})
            EXPECT_FALSE(FileExists(PagePath(page, suffix.c_str()))) << n << suffix;
    }

    // The JPEG inside carries 72 dpi while the TIFF tags carry xDpi and yDpi, so a page that
    // reports 200 by 150 can only have taken them from the wrapper.
    Bytes TiffPage(TiffLayout layout, DWORD xDpi, DWORD yDpi, UINT width, UINT height)
    {
        Bytes jpeg = MakeJpeg(width, height, 72.0f, 72.0f);
        EXPECT_FALSE(jpeg.empty());
        TiffShape shape;
        shape.layout = layout;
        shape.xNumerator = xDpi;
        shape.yNumerator = yDpi;
        return WrapJpegInTiff(shape, jpeg);
    }
};

TEST_F(PageNormaliseTest, BitmapPagesGiveTheirValuesAndStayAsTheyAre)
{
    WriteStandardSettings(4);
    // Most rows give the two axes different densities, so exchanging x and y would show. The odd
    // widths, 13 and 5 among them, also check that the recorded size is in pixels and not taken
    // from the padded row length.
    const struct {
        const char* label;
        WORD bits;
        bool alpha;
        LONG width;
        LONG height;
        LONG xPixelsPerMetre;
        LONG yPixelsPerMetre;
        TW_UINT16 pixelType;
        float xDpi;
        float yDpi;
    } cases[] = {
        {"24-bit colour", 24, false, 600, 800, pixelsPerMetreAt300Dpi, pixelsPerMetreAt300Dpi,
         TWPT_RGB, 300.0f, 300.0f},
        {"1-bit", 1, false, 40, 10, pixelsPerMetreAt200Dpi, pixelsPerMetreAt300Dpi, TWPT_BW, 200.0f,
         300.0f},
        {"8-bit grey", 8, false, 13, 7, pixelsPerMetreAt300Dpi, pixelsPerMetreAt200Dpi, TWPT_GRAY,
         300.0f, 200.0f},
        {"32-bit colour", 32, false, 5, 6, pixelsPerMetreAt200Dpi, pixelsPerMetreAt200Dpi, TWPT_RGB,
         200.0f, 200.0f},
        // GDI+ reads a BMP's alpha mask as no alpha.
        {"32-bit with alpha mask", 32, true, 9, 4, pixelsPerMetreAt300Dpi, pixelsPerMetreAt200Dpi,
         TWPT_RGB, 300.0f, 200.0f},
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BitmapShape shape;
        shape.bits = c.bits;
        shape.alpha = c.alpha;
        shape.width = c.width;
        shape.height = c.height;
        shape.xPixelsPerMetre = c.xPixelsPerMetre;
        shape.yPixelsPerMetre = c.yPixelsPerMetre;
        Bytes file = MakeBitmap(shape);
        ASSERT_TRUE(WriteBytes(PagePath(page), file));
        PresetValues();

        ProcessArrivedPage(page);

        EXPECT_EQ(GetCurrentPixelType(), c.pixelType);
        EXPECT_NEAR(GetCurrentXResolution(), c.xDpi, resolutionTolerance);
        EXPECT_NEAR(GetCurrentYResolution(), c.yDpi, resolutionTolerance);
        EXPECT_EQ(sourceContext.imageWidth, c.width);
        EXPECT_EQ(sourceContext.imageLength, c.height);
        Bytes after;
        EXPECT_TRUE(ReadBytes(PagePath(page), &after));
        EXPECT_EQ(after, file);
        ExpectOnlyPageFileLeft(page);
        // A new page number for each row keeps one row's files from being taken for another's.
        ++page;
    }
}

// A bitmap's pixels per metre come back from GDI+ a little off the whole
// number of dots per inch they stand for; the page records that number.
// One pixel per metre further off is a resolution of its own.
TEST_F(PageNormaliseTest, BitmapResolutionsAreRecordedAtTheirWholeValue)
{
    WriteStandardSettings(4);
    // One pixel per metre is 0.0254 dpi. 5906 works out at 150.0124 and must be recorded as 150,
    // and 3780 at 96.012 as 96. 11812 works out at 300.0248, but 300 dpi is written as 11811, so
    // this value must not be pulled to 300.
    const struct {
        LONG pixelsPerMetre;
        float dpi;
        bool whole;
    } cases[] = {
        {pixelsPerMetreAt300Dpi, 300.0f, true},
        {pixelsPerMetreAt200Dpi, 200.0f, true},
        {5906, 150.0f, true},
        {3780, 96.0f, true},
        {11812, 300.0248f, false},
        {4000, 101.6f, false},
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelsPerMetre);
        BitmapShape shape;
        shape.xPixelsPerMetre = c.pixelsPerMetre;
        shape.yPixelsPerMetre = c.pixelsPerMetre;
        ASSERT_TRUE(WriteBytes(PagePath(page), MakeBitmap(shape)));
        PresetValues();
        ProcessArrivedPage(page++);
        // Whole values are compared exactly: a tolerance would let through an unrounded 299.9994,
        // which is what this test is meant to catch.
        if (c.whole) {
            EXPECT_EQ(GetCurrentXResolution(), c.dpi);
            EXPECT_EQ(GetCurrentYResolution(), c.dpi);
        } else {
            EXPECT_NEAR(GetCurrentXResolution(), c.dpi, 0.001f);
            // The expression rounds to the nearest whole number, 300.0248 to 300 and 101.6 to 102,
            // and the recorded value must differ from it.
            EXPECT_NE(GetCurrentXResolution(), static_cast<float>(static_cast<int>(c.dpi + 0.5f)));
        }
    }
}

TEST_F(PageNormaliseTest, FormatWithAlphaLeavesThePixelTypeButSetsTheRest)
{
    WriteStandardSettings(4);
    // PNG also stores density per metre, so the resolutions below are compared with a tolerance.
    Bytes png = MakeEncodedImage(L"image/png", 7, 3, PixelFormat32bppARGB, 300.0f, 200.0f);
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(WriteBytes(PagePath(2), png));
    // Confirms that GDI+ really reports an alpha format for this file. Otherwise the test could
    // pass or fail for a reason unrelated to alpha. The image is disposed of before the page is
    // processed, so the file is not held open.
    GpImage* image = nullptr;
    ASSERT_EQ(DllExports::GdipLoadImageFromFile(Widen(PagePath(2)).c_str(), &image), Ok);
    PixelFormat format = 0;
    DllExports::GdipGetImagePixelFormat(image, &format);
    DllExports::GdipDisposeImage(image);
    ASSERT_EQ(format, PixelFormat32bppARGB);
    PresetValues();

    ProcessArrivedPage(2);

    // The preset survives, while resolution and size are still recorded: a format with no matching
    // pixel type does not stop the rest.
    EXPECT_EQ(GetCurrentPixelType(), presetPixelType);
    EXPECT_NEAR(GetCurrentXResolution(), 300.0f, resolutionTolerance);
    EXPECT_NEAR(GetCurrentYResolution(), 200.0f, resolutionTolerance);
    EXPECT_EQ(sourceContext.imageWidth, 7);
    EXPECT_EQ(sourceContext.imageLength, 3);
}

TEST_F(PageNormaliseTest, TiffPagesAreRewrittenForScannerTypesOneAndTwo)
{
    // Each scanner type is paired with both layouts, which shows that the layout is recognised
    // from the file and not from the type.
    const struct {
        int scannerType;
        TiffLayout layout;
    } cases[] = {{1, TiffLayoutA}, {2, TiffLayoutB}, {1, TiffLayoutB}, {2, TiffLayoutA}};
    const UINT width = 24;
    const UINT height = 16;
    int page = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.scannerType << " layout " << c.layout);
        WriteStandardSettings(c.scannerType);
        ASSERT_TRUE(WriteBytes(PagePath(page), TiffPage(c.layout, 200, 150, width, height)));
        // What the rewrite alone makes of the page.
        ASSERT_EQ(RewriteTiffJpegAsJfif(PagePath(page).c_str(), PagePath(99).c_str()), 0);
        Bytes expected;
        ASSERT_TRUE(ReadBytes(PagePath(99), &expected));
        // Page 99 is only a scratch name for the reference output; it is removed so that the
        // folder holds just the page under test.
        DeleteFileA(PagePath(99).c_str());
        sourceContext.scannerType = c.scannerType;
        PresetValues();

        ProcessArrivedPage(page);

        Bytes after;
        EXPECT_TRUE(ReadBytes(PagePath(page), &after));
        EXPECT_EQ(after, expected);
        ExpectOnlyPageFileLeft(page);
        EXPECT_EQ(GetCurrentPixelType(), TWPT_RGB);
        // Exact comparison works here because the JFIF header stores whole dots per inch, with no
        // conversion through metres. The values are the wrapper's 200 and 150, not the 72 of the
        // JPEG inside.
        EXPECT_EQ(GetCurrentXResolution(), 200.0f);
        EXPECT_EQ(GetCurrentYResolution(), 150.0f);
        EXPECT_EQ(sourceContext.imageWidth, static_cast<TW_INT32>(width));
        EXPECT_EQ(sourceContext.imageLength, static_cast<TW_INT32>(height));
        ++page;
    }
}

TEST_F(PageNormaliseTest, TiffPagesOfOtherScannersStayAsTheyAre)
{
    const struct {
        const char* label;
        int scannerType;            // settingAbsentType: no scanner list
    } cases[] = {{"type 4", 4}, {"type 0", 0}, {"type 3", 3}, {"no scanner list", -1}};
    int page = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveSettings();
        // Invert=1 is written even though no inversion is expected, so an unchanged file shows
        // that both the rewrite and the inversion depend on the scanner type.
        if (c.scannerType != settingAbsentType)
            WriteStandardSettings(c.scannerType, "QL Test Scanner", "Invert=1");
        Bytes file = TiffPage(TiffLayoutA, 200, 150, 8, 8);
        ASSERT_TRUE(WriteBytes(PagePath(page), file));
        sourceContext.scannerType = c.scannerType;
        PresetValues();

        ProcessArrivedPage(page);

        Bytes after;
        EXPECT_TRUE(ReadBytes(PagePath(page), &after));
        EXPECT_EQ(after, file);
        ExpectOnlyPageFileLeft(page);
        // No values are taken from a page that stays in its TIFF wrapper, so those set before the
        // call remain.
        ExpectValuesUntouched();
        ++page;
    }
}

TEST_F(PageNormaliseTest, InversionOnlyForTypesOneAndTwoWithInvertOne)
{
    // Only the exact value 1 turns inversion on: 2 and -1 count as off, just like 0 or an absent
    // line. The type 4 row shows that Invert=1 is not enough without type 1 or 2.
    const struct {
        const char* label;
        int scannerType;
        const char* invertLine;
        WORD bits;
        bool inverted;
    } cases[] = {
        {"type 2, 1-bit", 2, "Invert=1", 1, true},
        {"type 1, 8-bit", 1, "Invert=1", 8, true},
        {"type 1, 24-bit", 1, "Invert=1", 24, true},
        {"type 2, 32-bit", 2, "Invert=1", 32, true},
        {"type 4", 4, "Invert=1", 1, false},
        {"Invert absent", 1, "", 1, false},
        {"Invert 0", 2, "Invert=0", 1, false},
        {"Invert 2", 1, "Invert=2", 24, false},
        {"Invert -1", 1, "Invert=-1", 8, false},
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteStandardSettings(c.scannerType, "QL Test Scanner", c.invertLine);
        BitmapShape shape;
        shape.bits = c.bits;
        // 64 pixels take 8, 64, 192 and 256 bytes at 1, 8, 24 and 32 bits, all multiples of 4.
        shape.width = 64;            // whole rows: no padding in any depth
        shape.height = 5;
        shape.patternSeed = static_cast<BYTE>(page);
        Bytes file = MakeBitmap(shape);
        ASSERT_TRUE(WriteBytes(PagePath(page), file));

        ProcessArrivedPage(page);

        Bytes after;
        ASSERT_TRUE(ReadBytes(PagePath(page), &after));
        ExpectOnlyPageFileLeft(page);
        if (!c.inverted) {
            EXPECT_EQ(after, file);
        } else {
            BitmapPixelsRead read = ReadBitmapPixels(after);
            EXPECT_EQ(read.bits, c.bits);
            EXPECT_EQ(read.width, shape.width);
            EXPECT_EQ(read.height, shape.height);
            // The stored values themselves are complemented, palette indexes included, at the
            // page's own depth. Both sides are put top row first, so the test does not depend on
            // which way up the result is stored.
            EXPECT_EQ(read.rows, Complemented(TopFirstRows(shape)));
        }
        ++page;
    }
}

TEST_F(PageNormaliseTest, InvertedTiffPageBecomesTheComplementOfItsJfif)
{
    WriteStandardSettings(1, "QL Test Scanner", "Invert=1");
    const int page = 4;
    ASSERT_TRUE(WriteBytes(PagePath(page), TiffPage(TiffLayoutB, 300, 300, 16, 8)));
    // The reference has to be made and decoded before ProcessArrivedPage, which replaces the
    // wrapped page it is built from.
    const std::string jfif = PageFolder() + "reference.jpg";
    ASSERT_EQ(RewriteTiffJpegAsJfif(PagePath(page).c_str(), jfif.c_str()), 0);
    Bytes decoded = DecodeRgbRows(jfif);
    // 16 by 8 pixels at 3 bytes each are 384 bytes; an empty decode would stop the test here.
    ASSERT_EQ(decoded.size(), 16u * 8u * 3u);
    DeleteFileA(jfif.c_str());
    sourceContext.scannerType = 1;

    ProcessArrivedPage(page);

    Bytes after;
    ASSERT_TRUE(ReadBytes(PagePath(page), &after));
    BitmapPixelsRead read = ReadBitmapPixels(after);
    EXPECT_EQ(read.bits, 24);
    EXPECT_EQ(read.rows, Complemented(decoded));
    ExpectOnlyPageFileLeft(page);
}

TEST_F(PageNormaliseTest, InvertingATiffPageDirectlyLeavesNoJfifBehind)
{
    // A page still in its wrapper (its own rewrite failed or was never made).
    WriteStandardSettings(2);
    const int page = 12;
    ASSERT_TRUE(WriteBytes(PagePath(page), TiffPage(TiffLayoutA, 300, 300, 8, 8)));
    const std::string jfif = PageFolder() + "reference.jpg";
    ASSERT_EQ(RewriteTiffJpegAsJfif(PagePath(page).c_str(), jfif.c_str()), 0);
    Bytes decoded = DecodeRgbRows(jfif);
    ASSERT_FALSE(decoded.empty());
    DeleteFileA(jfif.c_str());

    // The settings name type 2, but the type in sourceContext is 4 and the page stays as it is:
    // InvertPageToBitmap goes by the context.
    sourceContext.scannerType = 4;
    Bytes wrapped;
    ASSERT_TRUE(ReadBytes(PagePath(page), &wrapped));
    InvertPageToBitmap(page);
    Bytes after;
    ASSERT_TRUE(ReadBytes(PagePath(page), &after));
    EXPECT_EQ(after, wrapped);

    sourceContext.scannerType = 2;
    InvertPageToBitmap(page);
    ASSERT_TRUE(ReadBytes(PagePath(page), &after));
    // The wrapped page is decoded by way of a JFIF, so the expected pixels come from the same
    // rewrite. Its intermediate file must be gone afterwards, which the next check covers.
    EXPECT_EQ(ReadBitmapPixels(after).rows, Complemented(decoded));
    ExpectOnlyPageFileLeft(page);
}

// Holds a file open the way another program may (an indexer, a virus
// scanner): readable and writable by others, but not to be moved or deleted.
struct HeldOpenWithoutDelete {
    HANDLE handle;
    // CREATE_ALWAYS leaves an empty file at the path, so any size above 0 found later was written
    // by the code under test. Leaving out FILE_SHARE_DELETE is what makes a move or delete fail
    // while the handle is open.
    explicit HeldOpenWithoutDelete(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    // Closing the handle leaves the file on disk; the test deletes it by name once this object is
    // gone.
    ~HeldOpenWithoutDelete()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

TEST_F(PageNormaliseTest, AReplaceThatFailsKeepsThePageAndItIsDelivered)
{
    // The file made beside the page (the rewrite n_n, the inverted n__) is
    // written but cannot be moved: the page must stay as the engine wrote it.
    const struct {
        const char* label;
        int scannerType;
        const char* invertLine;
        // Tied to page 7 below: "_7" holds 7_7, the rewrite's output, and "__" holds 7__, the
        // inverted bitmap.
        const char* heldSuffix;
        bool tiffPage;
    } cases[] = {
        {"rewrite", 1, "", "_7", true},
        {"inversion", 2, "Invert=1", "__", false},
    };
    const int page = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteStandardSettings(c.scannerType, "QL Test Scanner", c.invertLine);
        sourceContext.scannerType = c.scannerType;
        BitmapShape shape;
        shape.bits = 24;
        shape.width = 8;
        shape.height = 4;
        Bytes file = c.tiffPage ? TiffPage(TiffLayoutA, 200, 200, 8, 4) : MakeBitmap(shape);
        ASSERT_TRUE(WriteBytes(PagePath(page), file));
        {
            // Must exist before the page is processed and be released before the clean-up at the
            // end of the loop, hence the inner block.
            HeldOpenWithoutDelete held(PagePath(page, c.heldSuffix));
            ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
            PresetValues();

            ProcessArrivedPage(page);

            Bytes after;
            ASSERT_TRUE(ReadBytes(PagePath(page), &after));
            EXPECT_EQ(after, file);
            // The page made it to its replacement, which only the move missed.
            LARGE_INTEGER written = {};
            // Without this the test would also pass if the replacement had never been written,
            // which is a different failure from a refused move.
            EXPECT_TRUE(GetFileSizeEx(held.handle, &written));
            EXPECT_GT(written.QuadPart, 0);
        }
        if (!c.tiffPage) {
            // The kept page is the one a transfer delivers.
            TW_UINT32 rowLength = 0;
            ASSERT_TRUE(PrepareTransfer(page, &rowLength));
            const BYTE* dib = static_cast<const BYTE*>(GlobalLock(sourceContext.transferDib));
            ASSERT_NE(dib, nullptr);
            Bytes pixels = BitmapPixels(shape);
            // The DIB starts with a 40-byte header, and a 24-bit image has no colour table, so the
            // pixels follow at once. They are compared in stored order, without turning the rows.
            EXPECT_EQ(Bytes(dib + 40, dib + 40 + pixels.size()), pixels);
            GlobalUnlock(sourceContext.transferDib);
            EndTransfer();
        } else {
            ExpectValuesUntouched();
        }
        // The next row uses the same page number, so both files have to go, and the held one can
        // be deleted only now that its handle is closed.
        DeleteFileA(PagePath(page, c.heldSuffix).c_str());
        DeleteFileA(PagePath(page).c_str());
    }
}

TEST_F(PageNormaliseTest, ARewriteWhoseOutputCannotBeMadeLeavesThePage)
{
    // A folder where the rewrite would go: nothing can be written there.
    WriteStandardSettings(1);
    sourceContext.scannerType = 1;
    const int page = 8;
    Bytes file = TiffPage(TiffLayoutB, 300, 300, 8, 8);
    ASSERT_TRUE(WriteBytes(PagePath(page), file));
    // Occupies the name 8_8 with a directory, so creating a file of that name fails; unlike the
    // held file above, the rewrite fails before anything is written.
    ASSERT_TRUE(CreateDirectoryA(PagePath(page, "_8").c_str(), nullptr));
    PresetValues();

    ProcessArrivedPage(page);

    Bytes after;
    ASSERT_TRUE(ReadBytes(PagePath(page), &after));
    EXPECT_EQ(after, file);
    ExpectValuesUntouched();
    RemoveDirectoryA(PagePath(page, "_8").c_str());
}

TEST_F(PageNormaliseTest, SettingsChangeHoldsFromTheNextPage)
{
    BitmapShape shape;
    shape.bits = 8;
    shape.width = 8;
    shape.height = 2;
    Bytes file = MakeBitmap(shape);
    // The same bytes are used for all three pages, so any difference between the results comes
    // from the Invert line alone.
    WriteStandardSettings(2, "QL Test Scanner", "Invert=0");
    ASSERT_TRUE(WriteBytes(PagePath(1), file));
    ProcessArrivedPage(1);
    WriteStandardSettings(2, "QL Test Scanner", "Invert=1");
    ASSERT_TRUE(WriteBytes(PagePath(2), file));
    ProcessArrivedPage(2);

    Bytes first;
    Bytes second;
    ASSERT_TRUE(ReadBytes(PagePath(1), &first));
    ASSERT_TRUE(ReadBytes(PagePath(2), &second));
    // Page 1 is read after page 2 was inverted, which also shows that processing a page leaves the
    // earlier ones alone.
    EXPECT_EQ(first, file);
    EXPECT_EQ(ReadBitmapPixels(second).rows, Complemented(TopFirstRows(shape)));
    // And back again for a third.
    WriteStandardSettings(2, "QL Test Scanner", "");
    ASSERT_TRUE(WriteBytes(PagePath(3), file));
    ProcessArrivedPage(3);
    Bytes third;
    ASSERT_TRUE(ReadBytes(PagePath(3), &third));
    EXPECT_EQ(third, file);
}

TEST_F(PageNormaliseTest, FindEncoderClsidMatchesTheMimeTypeExactly)
{
    CLSID clsid = {};
    // The result is an index of 0 or more when the encoder is found and -1 when it is not, so 0
    // counts as success.
    int bmp = FindEncoderClsid(L"image/bmp", &clsid);
    ASSERT_GE(bmp, 0);
    CLSID jpegClsid = {};
    int jpeg = FindEncoderClsid(L"image/jpeg", &jpegClsid);
    ASSERT_GE(jpeg, 0);
    EXPECT_NE(bmp, jpeg);
    EXPECT_FALSE(IsEqualCLSID(clsid, jpegClsid));
    CLSID untouched = {};
    // Case matters and a mere prefix does not match. The same CLSID goes through all the failing
    // lookups and must come out unchanged.
    EXPECT_EQ(FindEncoderClsid(L"image/BMP", &untouched), -1);
    EXPECT_EQ(FindEncoderClsid(L"image/bm", &untouched), -1);
    EXPECT_EQ(FindEncoderClsid(L"", &untouched), -1);
    EXPECT_TRUE(IsEqualCLSID(untouched, CLSID()));
}

} // namespace
