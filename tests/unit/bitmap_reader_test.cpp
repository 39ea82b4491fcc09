// The bitmap reader: what it takes, what it completes, and that no file
// makes it read or write outside its blocks.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "xfer/bitmap_reader.h"

namespace {

typedef std::vector<BYTE> Bytes;

// Copies the object's memory as it lies, so T must already have the layout of the file: the packed
// 14-byte BITMAPFILEHEADER or the 3-byte RGBTRIPLE, for example.
template <typename T>
void Append(Bytes* bytes, const T& value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    bytes->insert(bytes->end(), p, p + sizeof(T));
}

DWORD Stride(LONG width, WORD bits)
{
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 8 bits are 40 bits, (40 + 31) /
    // 32 = 2 words, 8 bytes.
    return ((bits * width + 31) / 32) * 4;
}

// A recognisable pixel array: every byte its index mixed with a seed.
Bytes Pattern(size_t length, BYTE seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + seed);
    return bytes;
}

Bytes GreyTable(int entries)
{
    Bytes table;
    for (int i = 0; i < entries; ++i) {
        // Spreads the levels evenly from 0 to 255: 16 entries step by 17, 2 entries give 0 and
        // 255. The inner condition keeps a single entry from dividing by zero.
        BYTE level = static_cast<BYTE>(i * 255 / (entries > 1 ? entries - 1 : 1));
        // The XORs make the three channels of an entry differ, so a reader that swaps channels
        // fails the comparison.
        RGBQUAD quad = {level, static_cast<BYTE>(level ^ 0x11), static_cast<BYTE>(level ^ 0x22), 0};
        Append(&table, quad);
    }
    return table;
}

// The defaults describe a 3 x 2 page at 24 bits: 9 bytes a row padded to 12, so 24 bytes of
// pixels. MakeFile checks no field against another, which lets a test write a header that
// contradicts the data behind it.
struct InfoFile {
    LONG width = 3;
    LONG height = 2;
    WORD bits = 24;
    DWORD sizeImage = 0;       // as the file gives it
    DWORD clrUsed = 0;
    DWORD headerSize = 40;     // 108 and 124 make newer headers
    bool fileHeader = true;
    Bytes table;               // as written into the file
    Bytes gap;                 // bytes between table and pixels
    Bytes pixels;
};

Bytes MakeFile(const InfoFile& f)
{
    Bytes header;
    BITMAPINFOHEADER info = {};
    info.biSize = f.headerSize;
    info.biWidth = f.width;
    info.biHeight = f.height;
    info.biPlanes = 1;
    info.biBitCount = f.bits;
    info.biSizeImage = f.sizeImage;
    info.biClrUsed = f.clrUsed;
    Append(&header, info);
    // Zero-fills the fields a newer header has beyond the first 40 bytes, 68 of them for a
    // 108-byte header. At the default size nothing changes.
    header.resize(f.headerSize, 0);

    Bytes bytes;
    // Counts the gap, so bfOffBits points at the pixels themselves: 14 + 40 = 54 for a 24-bit file
    // with neither table nor gap. Without a file header the value goes unused.
    DWORD offBits = sizeof(BITMAPFILEHEADER) + header.size() + f.table.size() + f.gap.size();
    if (f.fileHeader) {
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfSize = offBits + f.pixels.size();
        file.bfOffBits = offBits;
        Append(&bytes, file);
    }
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), f.table.begin(), f.table.end());
    bytes.insert(bytes.end(), f.gap.begin(), f.gap.end());
    bytes.insert(bytes.end(), f.pixels.begin(), f.pixels.end());
    return bytes;
}

class BitmapReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        path = std::string(folder) + "ql_reader_test.bmp";
    }
    void TearDown() override
    {
        Release();
        DeleteFileA(path.c_str());
    }
    // Unlocks before freeing and clears both pointers, so a second call does nothing and TearDown
    // can follow a test that has already released. Read overwrites dib without freeing it, so a
    // test that reads again calls this in between.
    void Release()
    {
        if (dib != nullptr) {
            GlobalUnlock(dib);
            GlobalFree(dib);
        }
        dib = nullptr;
        block = nullptr;
    }

    // Writes the file and reads it; the DIB stays locked in block.
    bool Read(const Bytes& bytes)
    {
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        fwrite(bytes.data(), 1, bytes.size(), file);
        // The file must be closed before the reader opens it, or buffered bytes might not be on
        // disk yet.
        fclose(file);
        dib = ReadBitmapFile(path.c_str());
        block = dib != nullptr ? static_cast<BYTE*>(GlobalLock(dib)) : nullptr;
        return block != nullptr;
    }
    const BITMAPINFOHEADER& Header() const
    {
        return *reinterpret_cast<const BITMAPINFOHEADER*>(block);
    }
    // Relies on the reader having filled in biClrUsed: an 8-bit DIB with 256 colours has its
    // pixels at 40 + 1024 = 1064. Valid only while block is locked.
    const BYTE* Pixels() const { return block + 40 + 4 * Header().biClrUsed; }

    std::string path;
    HGLOBAL dib = nullptr;
    BYTE* block = nullptr;
};

TEST_F(BitmapReaderTest, ReadsEachBitDepthAndCompletesTheHeader)
{
    // Strides are written out rather than computed, as a check independent of Stride: 9 pixels at
    // 4 bits are 36 bits, which take two 32-bit words, 8 bytes.
    const struct {
        LONG width, height;
        WORD bits;
        DWORD stride, colours;
    } cases[] = {
        {100, 3, 1, 16, 2},     {9, 4, 4, 8, 16},      {5, 3, 8, 8, 256},
        {3, 2, 24, 12, 0},      {1000, 40, 24, 3000, 0},  // pixels span several 32 KiB reads
    };
    for (const auto& c : cases) {
        InfoFile f;
        f.width = c.width;
        f.height = c.height;
        f.bits = c.bits;
        f.table = GreyTable(c.colours);
        f.pixels = Pattern(c.stride * c.height, static_cast<BYTE>(c.bits));
        ASSERT_TRUE(Read(MakeFile(f))) << c.bits;
        EXPECT_EQ(Header().biSize, 40u);
        EXPECT_EQ(Header().biSizeImage, c.stride * c.height) << c.bits;
        EXPECT_EQ(Header().biClrUsed, c.colours) << c.bits;
        // The block holds header, table and pixels with nothing between or after: 40 + 1024 + 24 =
        // 1088 bytes for the 8-bit case.
        EXPECT_EQ(GlobalSize(dib), 40 + 4 * c.colours + c.stride * c.height) << c.bits;
        EXPECT_EQ(memcmp(block + 40, f.table.data(), f.table.size()), 0) << c.bits;
        EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), f.pixels.size()), 0) << c.bits;
        Release();
    }
}

TEST_F(BitmapReaderTest, KeepsTheColourCountTheFileGives)
{
    InfoFile f;
    f.width = 4;
    f.height = 2;
    f.bits = 8;
    // A short palette: 16 entries take 64 bytes, so the pixels belong at 104. A reader that
    // assumed 256 entries for 8 bits would place them 960 bytes further on.
    f.clrUsed = 16;
    f.table = GreyTable(16);
    f.pixels = Pattern(8, 1);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biClrUsed, 16u);
    EXPECT_EQ(GlobalSize(dib), 40u + 64 + 8);
    EXPECT_EQ(memcmp(block + 40 + 64, f.pixels.data(), 8), 0);
}

TEST_F(BitmapReaderTest, ConvertsACoreHeaderAndWidensItsTriples)
{
    // The small case adds up to 14 + 12 + 6 + 8 = 40 bytes, so a reader that insists on a file
    // header plus a 40-byte header would wrongly refuse it.
    for (LONG width : {5L, 2L}) {   // 2 x 2 at 1 bit: a whole file shorter than 54 bytes
        WORD bits = width == 5 ? 8 : 1;
        int colours = bits == 8 ? 256 : 2;
        DWORD stride = Stride(width, bits);
        Bytes triples;
        for (int i = 0; i < colours; ++i) {
            // Each channel follows a different formula (entry 0 is 0, 255, 0x5A), so a swapped
            // channel or a table widened at the wrong step shows up.
            RGBTRIPLE triple = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                                static_cast<BYTE>(i ^ 0x5A)};
            Append(&triples, triple);
        }
        Bytes pixels = Pattern(stride * 2, 9);
        BITMAPCOREHEADER core = {sizeof(BITMAPCOREHEADER), static_cast<WORD>(width), 2, 1, bits};
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        // The triples take 3 bytes an entry, so the 8-bit pixels start at 14 + 12 + 768 = 794.
        // bfSize stays 0, and the read is expected to succeed all the same.
        file.bfOffBits = 14 + 12 + triples.size();
        Bytes bytes;
        Append(&bytes, file);
        Append(&bytes, core);
        bytes.insert(bytes.end(), triples.begin(), triples.end());
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());

        ASSERT_TRUE(Read(bytes)) << width;
        EXPECT_EQ(Header().biSize, 40u);
        EXPECT_EQ(Header().biWidth, width);
        EXPECT_EQ(Header().biHeight, 2);
        EXPECT_EQ(Header().biBitCount, bits);
        EXPECT_EQ(Header().biClrUsed, static_cast<DWORD>(colours));
        EXPECT_EQ(Header().biClrImportant, static_cast<DWORD>(colours));
        EXPECT_EQ(Header().biSizeImage, stride * 2);
        // The header grows from 12 to 40 bytes and an entry from 3 to 4, hence the table at 40 and
        // the source index 3 * i.
        const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(block + 40);
        for (int i = 0; i < colours; ++i) {
            EXPECT_EQ(table[i].rgbBlue, triples[3 * i]) << i;
            EXPECT_EQ(table[i].rgbGreen, triples[3 * i + 1]) << i;
            EXPECT_EQ(table[i].rgbRed, triples[3 * i + 2]) << i;
            EXPECT_EQ(table[i].rgbReserved, 0) << i;
        }
        EXPECT_EQ(memcmp(Pixels(), pixels.data(), pixels.size()), 0) << width;
        Release();
    }
}

TEST_F(BitmapReaderTest, ReadsAFileWithoutFileHeader)
{
    InfoFile f;
    // The file now starts with the info header and no bfOffBits exists, so the pixel position has
    // to come from header and table: 40 + 1024 = 1064.
    f.fileHeader = false;
    f.bits = 8;
    f.width = 6;
    f.table = GreyTable(256);
    f.pixels = Pattern(16, 3);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biClrUsed, 256u);
    EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), 16), 0);
}

TEST_F(BitmapReaderTest, ReadsPixelsFromTheirOffsetNotAfterTheHeader)
{
    // Bit-field masks or any gap sit between the header and the pixels.
    for (WORD bits : {WORD(24), WORD(8)}) {
        InfoFile f;
        f.bits = bits;
        f.table = GreyTable(bits == 8 ? 256 : 0);
        // Moves the 24-bit pixels from 54 to 66 in the file. The DIB must not keep the gap, since
        // Pixels() looks straight after the table; a reader that ignored bfOffBits would deliver
        // 0xCC bytes first.
        f.gap = Bytes(12, 0xCC);
        f.pixels = Pattern(Stride(3, bits) * 2, 5);
        ASSERT_TRUE(Read(MakeFile(f))) << bits;
        EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), f.pixels.size()), 0) << bits;
        Release();
    }
}

TEST_F(BitmapReaderTest, ReadsTopDownBitmapsAsTheyAre)
{
    InfoFile f;
    // The sign marks the row order, so it has to survive in the header, while the size is worked
    // out from the magnitude: 12 * 4 = 48.
    f.height = -4;
    f.pixels = Pattern(12 * 4, 8);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biHeight, -4);
    EXPECT_EQ(Header().biSizeImage, 48u);
    EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), 48), 0);
}

TEST_F(BitmapReaderTest, ZeroFillsPixelsTheFileDoesNotHold)
{
    // The file ends a little past halfway through the pixels.
    InfoFile f;
    f.width = 1000;
    f.height = 30;   // 90000 bytes: the gap spans 32 KiB reads
    Bytes full = Pattern(3000 * 30, 2);
    // Holds 45000 of 90000 bytes, the same half that the 12 of 24 bytes in
    // RefusesPixelArraysOfMoreThanTwiceWhatTheFileHolds show to be enough.
    f.pixels.assign(full.begin(), full.begin() + 45000);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biSizeImage, 90000u);
    EXPECT_EQ(memcmp(Pixels(), full.data(), 32768), 0);
    for (DWORD i = 45000; i < 90000; ++i)
        ASSERT_EQ(Pixels()[i], 0) << i;
}

TEST_F(BitmapReaderTest, HoldsAllRowsWhenBiSizeImageIsShort)
{
    InfoFile f;
    // Less than one 12-byte row. A block sized from this field would be too small for the 24 bytes
    // of the two rows, so the reader has to raise it.
    f.sizeImage = 4;
    f.pixels = Pattern(24, 4);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biSizeImage, 24u);
    EXPECT_GE(GlobalSize(dib), 40u + 24);
    EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), 24), 0);
}

TEST_F(BitmapReaderTest, GrowsNoBlockForPixelsTheFileCannotHold)
{
    InfoFile f;
    f.sizeImage = 0x70000000;   // for a 3 x 2 page with 24 bytes of pixels
    f.pixels = Pattern(24, 6);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biSizeImage, 24u);
    // The bound is loose on purpose of the check: 64 bytes are needed, and a block grown to the
    // claimed size would be far beyond 4096.
    EXPECT_LT(GlobalSize(dib), 4096u);
    EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), 24), 0);

    // Bytes after the rows that the file does hold are kept.
    Release();
    // The rows need 24 bytes and the file holds 32, so this larger claim is honoured, unlike the
    // one above, which the file could not back.
    f.sizeImage = 32;
    f.pixels = Pattern(32, 6);
    ASSERT_TRUE(Read(MakeFile(f)));
    EXPECT_EQ(Header().biSizeImage, 32u);
}

TEST_F(BitmapReaderTest, RefusesPixelArraysOfMoreThanTwiceWhatTheFileHolds)
{
    // A 24-bit 3 x 2 page needs 24 bytes of pixels: 12 are enough for a
    // zero-filled read, 11 are not.
    for (size_t held : {size_t(12), size_t(11), size_t(0)}) {
        InfoFile f;
        f.pixels = Pattern(held, 3);
        bool read = Read(MakeFile(f));
        EXPECT_EQ(read, held == 12) << held;
        if (read) {
            EXPECT_EQ(memcmp(Pixels(), f.pixels.data(), held), 0);
            for (DWORD i = 12; i < 24; ++i)
                EXPECT_EQ(Pixels()[i], 0) << i;
        }
        Release();
    }
    // The file header's pixel offset does not count: what lies after the
    // colour table is what the file holds.
    InfoFile gap;
    // Gap and pixels together make 12 bytes after the header, half of the 24 needed, so the file
    // is accepted although only 4 bytes lie at the pixel offset.
    gap.gap = Bytes(8, 0xCC);
    gap.pixels = Pattern(4, 3);
    EXPECT_TRUE(Read(MakeFile(gap)));
    Release();

    // 54-byte files claiming 256 MiB (which a 32-bit process is granted),
    // 1 GiB and 4 GiB of pixels: refused before any block is grown for them.
    const struct {
        // None of these sizes wraps in 32 bits: 21845 pixels make a 65536-byte row, and 65535 rows
        // give 4294901760, just below 4 GiB. An overflow check alone would therefore let them
        // through; the comparison with the file's length has to refuse them.
        LONG width, height;
    } huge[] = {{16384, 5461}, {16384, 21845}, {21845, 65535}, {21845, -65535}};
    for (const auto& c : huge) {
        InfoFile f;
        f.width = c.width;
        f.height = c.height;
        Bytes file = MakeFile(f);
        // Confirms that the header is complete, so the refusal cannot come from a cut header.
        ASSERT_EQ(file.size(), 54u);
        EXPECT_FALSE(Read(file)) << c.width << " x " << c.height;
        Release();
    }
}

TEST_F(BitmapReaderTest, RefusesWhatIsNotAnOldStyleBitmap)
{
    InfoFile v4;
    v4.headerSize = 108;
    // The pixels are complete, which leaves the header size as the reason for refusal.
    v4.pixels = Pattern(24, 1);
    InfoFile v5 = v4;
    v5.headerSize = 124;
    const unsigned char jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0,
                                  1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes headerOnly = MakeFile(InfoFile());
    // Keeps the file header and the first 20 of the info header's 40 bytes.
    headerOnly.resize(14 + 20);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"108-byte header", MakeFile(v4)},
        {"124-byte header", MakeFile(v5)},
        {"JFIF", Bytes(jfif, jfif + sizeof(jfif))},
        {"cut header", headerOnly},
        {"empty", Bytes()},
    };
    for (const auto& c : cases) {
        Read(c.bytes);
        // Looks at dib, not at Read's result, because Read also returns false when a DIB was
        // returned but could not be locked.
        EXPECT_EQ(dib, nullptr) << c.name;
        Release();
    }
    EXPECT_EQ(ReadBitmapFile("C:\\no such folder\\no such file.bmp"), nullptr);
}

TEST_F(BitmapReaderTest, RefusesHeadersThatWouldLeaveTheBlocks)
{
    // Every file gets 64 bytes of pixels and no colour table, whatever its header claims, so 5000
    // colours ask for 20000 bytes that are not there.
    auto header = [](LONG width, LONG height, WORD bits, DWORD clrUsed, DWORD sizeImage) {
        InfoFile f;
        f.width = width;
        f.height = height;
        f.bits = bits;
        f.clrUsed = clrUsed;
        f.sizeImage = sizeImage;
        f.pixels = Pattern(64, 0);
        return MakeFile(f);
    };
    // Several values would look harmless after wrapping to 32 bits: 0x10000 pixels at 24 bits make
    // 196608 bytes a row, and 0x10000 such rows wrap to 0; 0xFFFFFFF0 plus the 40-byte header
    // wraps to 24. Negating the height 0x80000000 yields the same value again, and 0x10000 colours
    // become 0 in a 16-bit count.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"row bits overflow", header(0x7FFFFFFF, 1, 32, 0, 0)},
        {"rows overflow", header(0x10000, 0x10000, 24, 0, 0)},
        {"height of most negative", header(1, LONG(0x80000000), 32, 0, 0)},
        {"header plus pixels overflow", header(4, 1, 24, 0, 0xFFFFFFF0u)},
        {"bit count 0", header(3, 2, 0, 0, 0)},
        {"width 0", header(0, 2, 24, 0, 0)},
        {"negative width", header(-3, 2, 24, 0, 0)},
        {"height 0", header(3, 0, 24, 0, 0)},
        {"colour table longer than the file", header(3, 2, 8, 5000, 0)},
        {"colour count beyond 16 bits", header(3, 2, 8, 0x10000, 0)},
    };
    for (const auto& c : cases) {
        Read(c.bytes);
        EXPECT_EQ(dib, nullptr) << c.name;
        Release();
    }
}

TEST(DibHeaderTest, CountsColoursAndTableBytesInBothHeaderForms)
{
    BITMAPINFOHEADER info = {};
    info.biSize = 40;
    // A clrUsed of 0 means the full palette up to 8 bits and no table above that. A given count
    // wins at any depth, but the result has 16 bits, so 0x10003 comes back as 3.
    const struct {
        WORD bits;
        DWORD clrUsed;
        TW_UINT16 count;
    } infoCases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 7, 7}, {16, 0, 0},
                     {24, 0, 0}, {32, 0, 0}, {24, 0x10003, 3}};
    for (const auto& c : infoCases) {
        info.biBitCount = c.bits;
        info.biClrUsed = c.clrUsed;
        EXPECT_EQ(DibColourCount(&info), c.count) << c.bits << " " << c.clrUsed;
        EXPECT_EQ(DibColourTableSize(&info), 4u * c.count) << c.bits;
    }
    // The core header lies at the start of a larger zeroed structure, and its size field of 12
    // tells the two forms apart. It has no colour count field, so 4 bits give 16 entries, of 3
    // bytes each: 48.
    BITMAPINFOHEADER coreAsRead = {};
    BITMAPCOREHEADER* core = reinterpret_cast<BITMAPCOREHEADER*>(&coreAsRead);
    core->bcSize = 12;
    core->bcBitCount = 4;
    EXPECT_EQ(DibColourCount(&coreAsRead), 16);
    EXPECT_EQ(DibColourTableSize(&coreAsRead), 48u);
}

TEST(DibHeaderTest, GetDibHeaderCompletesTheCopyOnly)
{
    BITMAPINFOHEADER header;
    EXPECT_EQ(GetDibHeader(nullptr, &header), 0);

    // Room for the header, two 4-byte colours and two 16-byte rows. The zero fill leaves
    // biSizeImage and biClrUsed at 0, the values the function has to complete.
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 8 + 32);
    BITMAPINFOHEADER* stored = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    stored->biSize = 40;
    stored->biWidth = 100;
    stored->biHeight = 2;
    stored->biBitCount = 1;
    GlobalUnlock(dib);
    ASSERT_EQ(GetDibHeader(dib, &header), 1);
    EXPECT_EQ(header.biSizeImage, 32u);
    EXPECT_EQ(header.biClrUsed, 2u);
    // Locked anew because a pointer into a moveable block is not valid after the unlock. The zeros
    // below show that the completed values went into the caller's copy and not into the DIB.
    stored = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(stored->biSizeImage, 0u);
    EXPECT_EQ(stored->biClrUsed, 0u);
    GlobalUnlock(dib);
    GlobalFree(dib);
}

TEST(DibHeaderTest, RowStrideAndRowCount)
{
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    // Negative heights count by magnitude. A width or bit count of 0 yields a stride of 0 here
    // rather than an error; refusing such headers is left to ReadBitmapFile.
    const struct {
        LONG width, height;
        WORD bits;
        DWORD stride, rows;
    } cases[] = {{3, 2, 24, 12, 2}, {100, -5, 1, 16, 5}, {2, 1, 24, 8, 1},
                 {1000, 10, 24, 3000, 10}, {0, 1, 24, 0, 1}, {5, 1, 0, 0, 1}};
    for (const auto& c : cases) {
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biBitCount = c.bits;
        EXPECT_EQ(DibRowStride(&header), c.stride) << c.width << "x" << c.bits;
        EXPECT_EQ(DibRowCount(&header), c.rows) << c.height;
    }
}

} // namespace
