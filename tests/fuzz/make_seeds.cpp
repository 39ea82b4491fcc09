// Writes the fuzz targets' seed corpora (tests/fuzz/seeds) from the test
// fixtures' own generators: bitmaps of every depth and header form, the
// engine's TIFF wrappers around a real JPEG, scanner lists with their
// settings files, and bitmap and JFIF pages for their values. Run under
// Wine when the fixtures change:
//   build/wine-run build/bin/fuzz_seeds.exe tests/fuzz/seeds
#include <windows.h>

#include <stdio.h>

#include <string>

#include "support/image_fixtures.h"

namespace {

// Set by main before the first seed is written; Seed builds its paths from it.
std::string folder;

// CreateDirectoryA simply fails when the target's folder is already there, so its result is not
// needed. A failed write is reported and the run goes on to the next seed.
void Seed(const char* target, const std::string& name, const Bytes& bytes)
{
    std::string dir = folder + "\\" + target;
    CreateDirectoryA(dir.c_str(), nullptr);
    if (!WriteBytes(dir + "\\" + name, bytes))
        fprintf(stderr, "cannot write %s\\%s\n", dir.c_str(), name.c_str());
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void BitmapSeeds()
{
    // Each row gives two seeds, the whole file and a cut one. The widths vary the padding of rows
    // to four bytes: the 100 pixels of bw1 take 13 bytes and pad to 16, while the 4 pixels of
    // rgb24 fill 12 exactly.
    struct Shape {
        const char* name;
        LONG width, height;
        WORD bits;
        bool topDown, coreHeader, fileHeader, alpha;
    } shapes[] = {
        {"rgb24", 4, 3, 24, false, false, true, false},
        {"bw1", 100, 3, 1, false, false, true, false},
        {"gray8", 5, 3, 8, false, false, true, false},
        {"rgb32", 3, 2, 32, false, false, true, false},
        {"alpha32", 3, 2, 32, false, false, true, true},
        {"topdown24", 3, 4, 24, true, false, true, false},
        {"core8", 5, 2, 8, false, true, true, false},
        {"core1", 2, 2, 1, false, true, true, false},
        {"packed8", 6, 2, 8, false, false, false, false},
        {"wide24", 300, 2, 24, false, false, true, false},
    };
    for (const Shape& s : shapes) {
        BitmapShape shape;
        shape.width = s.width;
        shape.height = s.height;
        shape.bits = s.bits;
        shape.topDown = s.topDown;
        shape.coreHeader = s.coreHeader;
        shape.fileHeader = s.fileHeader;
        shape.alpha = s.alpha;
        Bytes file = MakeBitmap(shape);
        Seed("bitmap_dib", s.name, file);
        // The same file ending halfway through its pixels.
        file.resize(file.size() - BitmapPixels(shape).size() / 2);
        // For rgb24, 3 rows of 12 bytes make 36, so the cut file is 18 bytes shorter.
        Seed("bitmap_dib", std::string(s.name) + "-cut", file);
    }

    // Headers alone (54 bytes) claiming 256 MiB, 1 GiB and 4 GiB of pixels.
    const struct {
        // At 24 bits, 16384 pixels make a row of 49152 bytes, and 5461 rows come to 268419072,
        // just under 256 MiB. A row of 21845 pixels is 65535 bytes, padded to 65536; 65535 such
        // rows give 4294901760, which still fits in 32 bits. The negative height claims the same
        // size stored top down.
        const char* name;
        LONG width, height;
    } claims[] = {{"claim-256m", 16384, 5461},
                  {"claim-1g", 16384, 21845},
                  {"claim-4g", 21845, 65535},
                  {"claim-4g-topdown", 21845, -65535}};
    const size_t headersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    for (const auto& claim : claims) {
        BitmapShape shape;
        shape.width = 1;
        shape.height = 1;
        // A one-pixel bitmap supplies the other header fields; the cut then drops its pixels, and
        // the claimed size is patched in.
        Bytes file = MakeBitmap(shape);
        file.resize(headersSize);
        BITMAPINFOHEADER* header =
            reinterpret_cast<BITMAPINFOHEADER*>(file.data() + sizeof(BITMAPFILEHEADER));
        header->biWidth = claim.width;
        header->biHeight = claim.height;
        // Zero leaves the pixel size to be worked out from width and height.
        header->biSizeImage = 0;
        Seed("bitmap_dib", claim.name, file);
    }
}

void TiffSeeds()
{
    Bytes jpeg = MakeJpeg(8, 8, 300.0f, 300.0f);
    if (jpeg.empty())
        fprintf(stderr, "GDI+ made no JPEG\n");
    struct Case {
        const char* name;
        TiffLayout layout;
        int fillers;
        bool xResolution, yResolution;
        // False wraps 40 pattern bytes in place of the JPEG.
        bool realJpeg;
    } cases[] = {
        {"a-jpeg", TiffLayoutA, 0, true, true, true},
        {"b-jpeg", TiffLayoutB, 0, true, true, true},
        {"a-fillers", TiffLayoutA, 3, true, true, false},
        {"b-no-y", TiffLayoutB, 0, true, false, false},
        {"a-no-x", TiffLayoutA, 0, false, true, false},
    };
    for (const Case& c : cases) {
        TiffShape shape;
        shape.layout = c.layout;
        shape.fillerEntries = c.fillers;
        shape.xResolution = c.xResolution;
        shape.yResolution = c.yResolution;
        shape.xNumerator = 200;
        shape.yNumerator = 0x00012345;
        Seed("tiff_jfif", c.name,
             c.realJpeg ? WrapJpegInTiff(shape, jpeg) : WrapInTiff(shape, PatternBytes(40, 3)));
    }
    Seed("tiff_jfif", "big-endian", {0x4D, 0x4D, 0x00, 0x2A, 0x08, 0x00, 0x00, 0x00});
}

void PageValueSeeds()
{
    BitmapShape colour;
    Seed("page_values", "rgb24", MakeBitmap(colour));
    BitmapShape core;
    core.bits = 8;
    core.coreHeader = true;
    Seed("page_values", "core8", MakeBitmap(core));
    BitmapShape masks;
    masks.bits = 32;
    masks.masks = true;
    masks.topDown = true;
    Seed("page_values", "masks32", MakeBitmap(masks));
    // Both the sides and the resolutions differ, so a swapped pair would show in the values.
    Seed("page_values", "jfif", MakeJpeg(13, 5, 300.0f, 200.0f));
    Seed("page_values", "grey-jfif", MakeGreyJpeg(17, 9));
}

void SettingsSeeds()
{
    // The scanner list, a zero byte, the default scanner's settings file.
    auto seed = [](const char* name, const std::string& list, const std::string& settings) {
        Bytes bytes = Text(list);
        // The fuzz target splits at the first zero byte, so the list text must hold none. With
        // empty settings the seed ends on this byte.
        bytes.push_back(0);
        Bytes more = Text(settings);
        bytes.insert(bytes.end(), more.begin(), more.end());
        Seed("settings", name, bytes);
    };
    const std::string standard = "[Setting]\r\nType=4\r\nDefaultUse=1\r\nRegNum=1\r\n"
                                 "[Scanner1]\r\nName=QL Test Scanner\r\nDefFile=scan1.ini\r\n";
    seed("standard", standard, "[Contents]\r\nInvert=1\r\n");
    seed("type1", "[Setting]\r\nType=1\r\nDefaultUse=2\r\nRegNum=3\r\n[Scanner2]\r\n"
                  "Name=QL-7420XRZ\r\nDefFile=scan2.ini\r\n",
         "[Contents]\r\nInvert=0\r\n");
    // 01 names [Scanner01] when taken as text and [Scanner1] when taken as a number. DefFile
    // stands only in the first section and Name only in the second, so the two readings give
    // different results.
    seed("default-01", "[Setting]\r\nType=2\r\nDefaultUse=01\r\nRegNum=1\r\n[Scanner01]\r\n"
                       "DefFile=sub\\x.ini\r\n[Scanner1]\r\nName=From Scanner1\r\n",
         "[Contents]\r\nInvert=1\r\n");
    // Combines spaces around section and key names, a quoted value, a negative RegNum, a comment
    // line and a DefFile pointing to the parent folder, with an empty settings file.
    seed("quoted", "[ setting ]\r\n type = \"4\" \r\nDefaultUse=1\r\nRegNum=-2\r\n"
                   "; comment\r\n[Scanner1]\r\nDefFile=..\\up.ini\r\n",
         "");
    // The empty list makes the zero byte the first of the input.
    seed("no-list", "", "[Contents]\r\nInvert=abc\r\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    folder = argv[1];
    CreateDirectoryA(folder.c_str(), nullptr);
    // Must exist before TiffSeeds and PageValueSeeds, whose JPEGs need GDI+, and lasts until main
    // returns.
    ScopedGdiplus gdiplus;
    BitmapSeeds();
    TiffSeeds();
    SettingsSeeds();
    PageValueSeeds();
    return 0;
}
