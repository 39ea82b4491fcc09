// A plain bitmap page's values read from its headers are the values GDI+
// gives for the same file: every depth, both orientations, resolutions of
// zero and odd pixels per metre, core headers and 32-bit pages in a V5
// header with and without an alpha mask. Files outside those are left to
// GDI+.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include <gdiplus.h>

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
        EXPECT_EQ(fromHeaders.pixelTypeKnown, decoded.pixelTypeKnown);
        if (decoded.pixelTypeKnown) {
            EXPECT_EQ(fromHeaders.pixelType, decoded.pixelType);
        }
        EXPECT_EQ(fromHeaders.xResolution, decoded.xResolution);
        EXPECT_EQ(fromHeaders.yResolution, decoded.yResolution);
        EXPECT_EQ(fromHeaders.width, decoded.width);
        EXPECT_EQ(fromHeaders.length, decoded.length);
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
}

} // namespace
