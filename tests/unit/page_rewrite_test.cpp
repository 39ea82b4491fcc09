// Rewriting a TIFF-wrapped JPEG page as a JFIF file: the result codes in
// their order, the exact bytes written, and nothing written on failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "pages/page_files.h"
#include "pages/tiff_jfif.h"
#include "support/image_fixtures.h"
#include "support/settings_fixture.h"

namespace {

// Put in place of the output before each failing call. Finding it intact shows that the rewrite
// did not even truncate the file.
const Bytes previousOutput = {'o', 'l', 'd'};

// Reads at any offset, odd ones included, and needs at + 3 to lie within the bytes. The top byte
// is cast before the shift because a value of 0x80 or more would overflow a signed int.
DWORD LittleEndian32(const Bytes& bytes, size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<DWORD>(bytes[at + 3]) << 24);
}

// The 20-byte start the rewrite writes for two numerators.
Bytes JfifStart(DWORD xNumerator, DWORD yNumerator)
{
    // The densities are written high byte first, and only their low 16 bits: 300 becomes 0x01,
    // 0x2C at offsets 14 and 15. The 0x01 before them sets the unit to dots per inch, and the
    // final two zeros declare no thumbnail.
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x01,
            static_cast<BYTE>(xNumerator >> 8), static_cast<BYTE>(xNumerator),
            static_cast<BYTE>(yNumerator >> 8), static_cast<BYTE>(yNumerator), 0x00, 0x00};
}

Bytes Concat(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class PageRewriteTest : public ::testing::Test {
protected:
    std::string folder;
    std::string input;
    std::string output;

    // The folder comes from GetPageFolder itself, so the paths are formed as they are for real
    // pages. An old folder is removed first, since CreateDirectoryA fails if it exists.
    void SetUp() override
    {
        char pageFolder[MAX_PATH];
        ASSERT_TRUE(GetPageFolder(MAX_PATH, pageFolder));
        folder = pageFolder;
        RemoveFolderTree(folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        input = folder + "3";
        output = folder + "3_3";
    }
    void TearDown() override { RemoveFolderTree(folder); }

    // Rewrites the bytes and returns the output, which must exist.
    Bytes RewriteToBytes(const Bytes& file)
    {
        // The checks are EXPECT and not ASSERT because a function that returns a value cannot use
        // ASSERT. The input is read again at the end to show that the rewrite leaves its source
        // alone.
        EXPECT_TRUE(WriteBytes(input, file));
        EXPECT_EQ(RewriteTiffJpegAsJfif(input.c_str(), output.c_str()), TiffJfifWritten);
        Bytes written;
        EXPECT_TRUE(ReadBytes(output, &written));
        Bytes after;
        EXPECT_TRUE(ReadBytes(input, &after));
        EXPECT_EQ(after, file);
        return written;
    }
};

TEST_F(PageRewriteTest, LayoutAWritesTheStartAndTheDataToTheEnd)
{
    // Ten entries: the data begin at 134; a file of 900 bytes holds 766 of them.
    TiffShape shape;
    // The header takes 8 bytes, the entry count 2, ten entries 120 and the next-IFD offset 4,
    // which puts the data at 134.
    shape.fillerEntries = 2;
    shape.xNumerator = 300;
    shape.denominator = 2;               // not looked at: the density stays 300
    shape.yNumerator = 0x00012345;       // only the low 16 bits remain
    ASSERT_EQ(TiffEntryCount(shape), 10);
    // 750 pattern bytes and the 16 the wrapper adds make up the 766 after offset 134. The rewrite
    // copies all of them, since in this layout the data run to the end of the file.
    Bytes file = WrapInTiff(shape, PatternBytes(900 - 134 - 16, 5));
    ASSERT_EQ(file.size(), 900u);
    ASSERT_EQ(TiffDataStart(shape), 134u);

    Bytes written = RewriteToBytes(file);
    Bytes expected = Concat(JfifStart(300, 0x2345), Bytes(file.begin() + 134, file.end()));
    ASSERT_EQ(written.size(), 20u + 766u);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written[14], 0x01);
    EXPECT_EQ(written[15], 0x2C);
}

TEST_F(PageRewriteTest, LayoutBDropsTheDataFirstTwoBytes)
{
    // The IFD at 808: the data are the 800 bytes from 8, written from 10.
    TiffShape shape;
    shape.layout = TiffLayoutB;
    // Bits above the low 16 are dropped, so 0x0001012C is written as 0x012C, which is 300.
    shape.xNumerator = 0x0001012C;
    shape.yNumerator = 600;
    Bytes file = WrapInTiff(shape, PatternBytes(800, 9));
    ASSERT_EQ(LittleEndian32(file, 4), 808u);

    Bytes written = RewriteToBytes(file);
    // The new start already holds the FF D8 marker, so the data's own first two bytes are left
    // out: 20 + 798 = 818 bytes in all.
    EXPECT_EQ(written, Concat(JfifStart(0x012C, 600), Bytes(file.begin() + 10, file.begin() + 808)));
}

TEST_F(PageRewriteTest, LayoutBWithOneDataByteWritesTheStartAlone)
{
    TiffShape shape;
    shape.layout = TiffLayoutB;
    shape.xNumerator = 200;
    shape.yNumerator = 100;
    // The data run from 8 to 9 but copying starts at 10, so the length would be -1. That has to
    // count as nothing to copy, not as a huge unsigned size.
    Bytes written = RewriteToBytes(WrapInTiff(shape, Bytes(1, 0xFF)));
    EXPECT_EQ(written, JfifStart(200, 100));
}

TEST_F(PageRewriteTest, TagValueMetBeforeTheEntryIsTakenForTheTag)
{
    // ImageWidth 0x011A: its value, at an even offset, reads as the
    // XResolution tag; the four bytes after the next six (ImageLength's
    // count, 1) become the value offset, so the numerator is read at offset 1.
    TiffShape shape;
    shape.width = 0x011A;
    shape.xNumerator = 300;
    shape.yNumerator = 400;
    Bytes file = WrapInTiff(shape, PatternBytes(64, 1));
    ASSERT_EQ(LittleEndian32(file, 18), 0x011Au);
    ASSERT_EQ(LittleEndian32(file, 26), 1u);
    // Offset 1 holds 49 2A 00 08, which reads as 0x08002A49, so the density written is 0x2A49 and
    // not 300. The later YResolution entry is still found correctly and gives 400.
    DWORD misreadNumerator = LittleEndian32(file, 1);

    Bytes written = RewriteToBytes(file);
    ASSERT_GE(written.size(), 20u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 20), JfifStart(misreadNumerator, 400));
    EXPECT_NE(misreadNumerator & 0xFFFF, 300u);
}

TEST_F(PageRewriteTest, FailuresComeInTheirOrderAndWriteNothing)
{
    TiffShape shape;
    const Bytes good = WrapInTiff(shape, PatternBytes(40));
    shape.xResolution = false;
    const Bytes noX = WrapInTiff(shape, PatternBytes(40));
    shape.xResolution = true;
    shape.yResolution = false;
    const Bytes noY = WrapInTiff(shape, PatternBytes(40));
    TiffShape beyond;
    beyond.layout = TiffLayoutB;
    Bytes ifdBeyondEnd = WrapInTiff(beyond, PatternBytes(40));
    ifdBeyondEnd.resize(30);            // the IFD offset 48 now lies past the end
    const Bytes bigEndian = {0x4D, 0x4D, 0x00, 0x2A, 0x08, 0x00, 0x00, 0x00};
    const Bytes not42 = {0x49, 0x49, 0x2B, 0x00, 0x08, 0x00, 0x00, 0x00};
    const Bytes cutShort = {0x49, 0x49, 0x2A};
    const Bytes empty;
    const Bytes ifdBelow8 = {0x49, 0x49, 0x2A, 0x00, 0x04, 0x00, 0x00, 0x00, 0x1A, 0x01};
    // The entry count is 0xFFFF, and 65535 entries of 12 bytes would need 786420 bytes, far more
    // than the 200 in the file.
    Bytes entriesBeyondEnd = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    entriesBeyondEnd.resize(200, 0);

    enum Target { Output, Input, Uncreatable };
    // Pairing a faulty input with an output that cannot be created shows the order of the checks:
    // the input's error is reported, so the output is not tried until the input has been read and
    // accepted.
    const struct {
        const char* label;
        const Bytes* file;              // nullptr: no input file
        Target target;
        int result;
    } cases[] = {
        {"same name", &good, Input, TiffJfifSameName},
        {"same name, no input", nullptr, Input, TiffJfifSameName},
        {"no input", nullptr, Uncreatable, TiffJfifInputUnopened},
        {"big-endian", &bigEndian, Uncreatable, TiffJfifNotLittleEndianTiff},
        {"II without 42", &not42, Output, TiffJfifNotLittleEndianTiff},
        {"cut short", &cutShort, Output, TiffJfifNotLittleEndianTiff},
        {"empty", &empty, Output, TiffJfifNotLittleEndianTiff},
        {"IFD offset below 8", &ifdBelow8, Uncreatable, TiffJfifNoMemory},
        {"entries beyond the end", &entriesBeyondEnd, Output, TiffJfifNoMemory},
        {"no XResolution", &noX, Output, TiffJfifInputEnded},
        {"no YResolution", &noY, Uncreatable, TiffJfifInputEnded},
        {"IFD beyond the end", &ifdBeyondEnd, Output, TiffJfifInputEnded},
        {"output cannot be made", &good, Uncreatable, TiffJfifOutputUncreated},
    };
    // The folder "missing" is never created, so no file can be made in it.
    const std::string uncreatable = folder + "missing\\3_3";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the previous row's input, which the rows without an input file rely on.
        DeleteFileA(input.c_str());
        if (c.file != nullptr) {
            ASSERT_TRUE(WriteBytes(input, *c.file));
        }
        // Written for each row, even when the target is another path, so the check after the call
        // is the same for all of them.
        ASSERT_TRUE(WriteBytes(output, previousOutput));
        const std::string& target = c.target == Input ? input : c.target == Output ? output : uncreatable;

        EXPECT_EQ(RewriteTiffJpegAsJfif(input.c_str(), target.c_str()), c.result);

        Bytes left;
        EXPECT_TRUE(ReadBytes(output, &left));
        EXPECT_EQ(left, previousOutput);
        EXPECT_FALSE(FileExists(uncreatable));
        if (c.file != nullptr) {
            Bytes after;
            // Matters most for the same-name row, where opening the output would have destroyed
            // the page itself.
            EXPECT_TRUE(ReadBytes(input, &after));
            EXPECT_EQ(after, *c.file);
        }
    }
}

} // namespace
