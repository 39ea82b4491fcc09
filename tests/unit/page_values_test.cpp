// A plain bitmap page's values read from its headers are the values GDI+
// gives for the same file: every depth, both orientations, resolutions of
// zero and odd pixels per metre, core headers and 32-bit pages in a V5
// header with and without an alpha mask. So are a JFIF page's from its
// markers, colour and grey, in dots per inch and per centimetre. Files
// outside those are left to GDI+.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gdiplus.h>

#include "pages/jfif_values.h"
#include "pages/page_normalise.h"
#include "pages/page_values.h"
#include "support/image_fixtures.h"

using namespace Gdiplus;

namespace {

std::string ScratchFile()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "ql_page_values_test.bmp";
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// What GDI+ gives; false when it cannot load the file.
bool ValuesThroughGdiplus(const std::string& path, PageImageValues* values)
{
    GpImage* image = nullptr;
    if (DllExports::GdipLoadImageFromFile(Widen(path).c_str(), &image) != Ok || image == nullptr)
        return false;
    *values = PageValuesOfImage(image);
    DllExports::GdipDisposeImage(image);
    return true;
}

void ExpectSameValues(const PageImageValues& fromHeaders, const PageImageValues& decoded)
{
    EXPECT_EQ(fromHeaders.pixelTypeKnown, decoded.pixelTypeKnown);
    if (decoded.pixelTypeKnown) {
        EXPECT_EQ(fromHeaders.pixelType, decoded.pixelType);
    }
    EXPECT_EQ(fromHeaders.xResolution, decoded.xResolution);
    EXPECT_EQ(fromHeaders.yResolution, decoded.yResolution);
    EXPECT_EQ(fromHeaders.width, decoded.width);
    EXPECT_EQ(fromHeaders.length, decoded.length);
}

struct Resolution {
    LONG x;
    LONG y;
};

// Zero in one or both axes (GDI+ then takes its default for both), and
// values that are no whole number of dots per inch.
const Resolution resolutions[] = {
    {0, 0}, {0, pixelsPerMetreAt300Dpi}, {pixelsPerMetreAt200Dpi, 0},
    {pixelsPerMetreAt300Dpi, pixelsPerMetreAt200Dpi}, {1, 12345}, {3779, 39371},
};

struct Layout {
    const char* label;
    WORD bits;
    bool coreHeader;
    bool masks;
    bool alpha;
};

const Layout takenLayouts[] = {
    {"1-bit", 1, false, false, false},
    {"4-bit", 4, false, false, false},
    {"8-bit", 8, false, false, false},
    {"24-bit", 24, false, false, false},
    {"32-bit", 32, false, false, false},
    {"32-bit V5 with colour masks", 32, false, true, false},
    {"32-bit V5 with an alpha mask", 32, false, false, true},
    {"1-bit core", 1, true, false, false},
    {"4-bit core", 4, true, false, false},
    {"8-bit core", 8, true, false, false},
    {"24-bit core", 24, true, false, false},
};

std::vector<BitmapShape> TakenShapes()
{
    std::vector<BitmapShape> shapes;
    for (const Layout& layout : takenLayouts) {
        for (bool topDown : {false, true}) {
            // A core header has an unsigned height and no resolution.
            if (layout.coreHeader && topDown)
                continue;
            for (const Resolution& resolution : resolutions) {
                BitmapShape shape;
                shape.bits = layout.bits;
                shape.coreHeader = layout.coreHeader;
                shape.masks = layout.masks;
                shape.alpha = layout.alpha;
                shape.topDown = topDown;
                shape.width = 13;
                shape.height = 5;
                shape.xPixelsPerMetre = resolution.x;
                shape.yPixelsPerMetre = resolution.y;
                shapes.push_back(shape);
            }
        }
    }
    return shapes;
}

std::string Describe(const BitmapShape& shape)
{
    return std::to_string(shape.bits) + " bits" + (shape.coreHeader ? " core" : "") +
           (shape.masks ? " masks" : "") + (shape.alpha ? " alpha" : "") +
           (shape.topDown ? " top-down" : " bottom-up") + " at " +
           std::to_string(shape.xPixelsPerMetre) + " x " + std::to_string(shape.yPixelsPerMetre) +
           " px/m";
}

class PageValuesTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteFileA(path.c_str()); }

    ScopedGdiplus gdiplus;
    std::string path = ScratchFile();
};

TEST_F(PageValuesTest, HeadersGiveWhatGdiplusGivesForEveryPlainBitmap)
{
    for (const BitmapShape& shape : TakenShapes()) {
        SCOPED_TRACE(Describe(shape));
        ASSERT_TRUE(WriteBytes(path, MakeBitmap(shape)));
        PageImageValues decoded = {};
        ASSERT_TRUE(ValuesThroughGdiplus(path, &decoded));
        PageImageValues fromHeaders = {};
        ASSERT_TRUE(ReadBitmapPageValues(path.c_str(), &fromHeaders));
        ExpectSameValues(fromHeaders, decoded);
    }
}

// Byte offsets in a file with the 14-byte file header and a 40-byte header.
const size_t offBitsAt = 10;
const size_t compressionAt = 14 + 16;
const size_t widthAt = 14 + 4;

void PutDword(Bytes* file, size_t at, DWORD value)
{
    memcpy(file->data() + at, &value, sizeof(value));
}

BitmapShape EightBit()
{
    BitmapShape shape;
    shape.bits = 8;
    shape.width = 13;
    shape.height = 5;
    return shape;
}

// Files whose headers do not tell all GDI+ would (compressed rows, depths
// and headers outside the table above, pixels the file does not hold):
// refused, so that GDI+ reads them.
TEST_F(PageValuesTest, OtherFilesAreLeftToGdiplus)
{
    BitmapShape sixteen = EightBit();
    sixteen.bits = 16;
    BitmapShape packed = EightBit();
    packed.fileHeader = false;
    Bytes runLength = MakeBitmap(EightBit());
    PutDword(&runLength, compressionAt, BI_RLE8);
    BitmapShape twentyFour = EightBit();
    twentyFour.bits = 24;
    Bytes fieldsInInfoHeader = MakeBitmap(twentyFour);
    PutDword(&fieldsInInfoHeader, compressionAt, BI_BITFIELDS);
    Bytes cut = MakeBitmap(EightBit());
    cut.resize(cut.size() - 1);
    Bytes pixelsInHeader = MakeBitmap(EightBit());
    PutDword(&pixelsInHeader, offBitsAt, 14 + 40);
    Bytes noWidth = MakeBitmap(EightBit());
    PutDword(&noWidth, widthAt, 0);
    BitmapShape negative = EightBit();
    negative.yPixelsPerMetre = -11811;
    Bytes twoHeaderOnly = MakeBitmap(EightBit());
    twoHeaderOnly.resize(14 + 3);
    const struct {
        const char* label;
        Bytes file;
    } cases[] = {
        {"16-bit colour", MakeBitmap(sixteen)},
        {"no file header", MakeBitmap(packed)},
        {"run-length encoded", runLength},
        {"colour masks after a 40-byte header", fieldsInInfoHeader},
        {"one pixel byte short", cut},
        {"pixels said to start inside the colour table", pixelsInHeader},
        {"no width", noWidth},
        {"a negative resolution", MakeBitmap(negative)},
        {"a file that ends in the header", twoHeaderOnly},
        {"no bitmap at all", PatternBytes(200, 3)},
        {"an empty file", Bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteBytes(path, c.file));
        PageImageValues values = {};
        EXPECT_FALSE(ReadBitmapPageValues(path.c_str(), &values));
    }
}

TEST_F(PageValuesTest, AMissingFileIsLeftToGdiplus)
{
    PageImageValues values = {};
    EXPECT_FALSE(ReadBitmapPageValues(path.c_str(), &values));
    EXPECT_FALSE(ReadJfifPageValues(path.c_str(), &values));
}

// Where GDI+'s encoder puts the JFIF segment's fields (it always writes
// one right after the start of image).
const size_t jfifUnitsAt = 13;
const size_t jfifXDensityAt = 14;
const size_t jfifYDensityAt = 16;

void PutBigEndian16(Bytes* bytes, size_t at, unsigned value)
{
    (*bytes)[at] = static_cast<BYTE>(value >> 8);
    (*bytes)[at + 1] = static_cast<BYTE>(value);
}

struct JfifDensity {
    BYTE units;
    unsigned x;
    unsigned y;
};

void PutJfifDensity(Bytes* jpeg, const JfifDensity& density)
{
    (*jpeg)[jfifUnitsAt] = density.units;
    PutBigEndian16(jpeg, jfifXDensityAt, density.x);
    PutBigEndian16(jpeg, jfifYDensityAt, density.y);
}

// A JFIF start written in front of a JPEG that keeps its own, as the
// rewrite of the engine's pages leaves them; the second keeps 150 dpi.
Bytes SecondJfifSegment(Bytes jpeg)
{
    Bytes second(jpeg.begin() + 2, jpeg.begin() + 20);
    jpeg.insert(jpeg.begin() + 20, second.begin(), second.end());
    // The densities the table puts in go to the first segment.
    const size_t secondAt = 18;
    jpeg[secondAt + jfifUnitsAt] = 1;
    PutBigEndian16(&jpeg, secondAt + jfifXDensityAt, 150);
    PutBigEndian16(&jpeg, secondAt + jfifYDensityAt, 150);
    return jpeg;
}

const JfifDensity jfifDensities[] = {
    {1, 300, 300}, {1, 200, 300}, {1, 1, 65535}, {1, 97, 13},
    {2, 118, 118}, {2, 79, 1}, {2, 4724, 3},
};

TEST_F(PageValuesTest, MarkersGiveWhatGdiplusGivesForEveryJfifPage)
{
    struct Picture {
        const char* label;
        Bytes jpeg;
    };
    const Picture pictures[] = {
        {"colour 13 x 5", MakeJpeg(13, 5)},
        {"colour 1 x 40", MakeJpeg(1, 40)},
        {"grey 13 x 5", MakeGreyJpeg(13, 5)},
        {"grey 64 x 17", MakeGreyJpeg(64, 17)},
        {"colour with a JFIF segment of its own after the first", SecondJfifSegment(MakeJpeg(24, 9))},
    };
    for (const Picture& picture : pictures) {
        for (const JfifDensity& density : jfifDensities) {
            SCOPED_TRACE(std::string(picture.label) + " units " + std::to_string(density.units) +
                         " " + std::to_string(density.x) + " x " + std::to_string(density.y));
            ASSERT_GT(picture.jpeg.size(), jfifYDensityAt + 2);
            Bytes jpeg = picture.jpeg;
            PutJfifDensity(&jpeg, density);
            ASSERT_TRUE(WriteBytes(path, jpeg));
            PageImageValues decoded = {};
            ASSERT_TRUE(ValuesThroughGdiplus(path, &decoded));
            PageImageValues fromMarkers = {};
            ASSERT_TRUE(ReadJfifPageValues(path.c_str(), &fromMarkers));
            ExpectSameValues(fromMarkers, decoded);
        }
    }
}

// Markers that leave GDI+ its own say (no units, no density, no JFIF
// segment, EXIF data, a colour model or frame the table does not hold)
// are refused.
TEST_F(PageValuesTest, OtherJpegsAreLeftToGdiplus)
{
    Bytes aspectOnly = MakeJpeg(13, 5);
    PutJfifDensity(&aspectOnly, {0, 1, 1});
    Bytes noDensity = MakeJpeg(13, 5);
    PutJfifDensity(&noDensity, {1, 0, 300});
    Bytes unknownUnits = MakeJpeg(13, 5);
    PutJfifDensity(&unknownUnits, {3, 300, 300});
    Bytes withoutJfif = MakeJpeg(13, 5);
    withoutJfif.erase(withoutJfif.begin() + 2, withoutJfif.begin() + 20);   // the APP0 segment
    Bytes exif = MakeJpeg(13, 5);
    Bytes exifSegment;
    AppendSegment(&exifSegment, 0xE1, {'E', 'x', 'i', 'f', 0, 0});
    exif.insert(exif.begin() + 20, exifSegment.begin(), exifSegment.end());
    Bytes lastWithoutUnits = MakeJpeg(13, 5);
    Bytes secondJfif(lastWithoutUnits.begin() + 2, lastWithoutUnits.begin() + 20);
    lastWithoutUnits.insert(lastWithoutUnits.begin() + 20, secondJfif.begin(), secondJfif.end());
    PutJfifDensity(&lastWithoutUnits, {0, 1, 1});
    std::swap_ranges(lastWithoutUnits.begin() + 2, lastWithoutUnits.begin() + 20,
                     lastWithoutUnits.begin() + 20);
    Bytes cut = MakeJpeg(13, 5);
    cut.resize(100);   // ends before the frame
    const struct {
        const char* label;
        Bytes file;
    } cases[] = {
        {"aspect ratio only", aspectOnly},
        {"a density of 0", noDensity},
        {"units of no kind", unknownUnits},
        {"no JFIF segment", withoutJfif},
        {"EXIF data", exif},
        {"a second JFIF segment without units", lastWithoutUnits},
        {"ends before the frame", cut},
        {"a bitmap", MakeBitmap(EightBit())},
        {"no image at all", PatternBytes(200, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteBytes(path, c.file));
        PageImageValues values = {};
        EXPECT_FALSE(ReadJfifPageValues(path.c_str(), &values));
    }
}

} // namespace
