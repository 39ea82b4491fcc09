// Rows of the prepared DIB as the buffered memory transfer hands them out:
// whole rows, top row first, the last-strip flag with the bottom row, the
// blue-red swap for RGB pages, and nothing read once the rows are out.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "xfer/transfer_dib.h"

namespace {

// A DIB whose byte at offset o of row r (counted from the top) is
// RowByte(r, o), stored bottom-up or top-down.
BYTE RowByte(int row, DWORD offset)
{
    // The cast keeps the low eight bits, so the pattern wraps. Rows one apart differ by 31 and
    // bytes one apart by 3, as in RowByte(0, 2) = 7 and RowByte(1, 0) = 32, which makes a shifted
    // or swapped row show.
    return static_cast<BYTE>(row * 31 + offset * 3 + 1);
}

// Lays out header, colour table and pixels in one movable block, which belongs to the caller; a
// negative height gives a top-down DIB with the same RowByte pattern as seen from the top.
HGLOBAL MakeDib(LONG width, LONG height, WORD bits, int colours)
{
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    DWORD stride = ((bits * width + 31) / 32) * 4;
    DWORD rows = height < 0 ? -height : height;
    // Zeroed memory leaves biCompression at BI_RGB and the colour table black, since neither is
    // set below.
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 4 * colours + stride * rows);
    BYTE* block = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biSizeImage = stride * rows;
    header->biClrUsed = colours;
    BYTE* pixels = block + 40 + 4 * colours;
    for (DWORD top = 0; top < rows; ++top) {
        // Bottom-up storage puts the top row last: with 5 rows, top 0 goes to stored row 4.
        DWORD stored = height > 0 ? rows - 1 - top : top;
        for (DWORD o = 0; o < stride; ++o)
            pixels[stored * stride + o] = RowByte(top, o);
    }
    GlobalUnlock(dib);
    return dib;
}

class TransferRowsTest : public ::testing::Test {
protected:
    // Gray keeps the bytes in stored order; a test of the swap selects RGB itself.
    void SetUp() override { SetCurrentPixelType(TWPT_GRAY); }
    void TearDown() override
    {
        // The held DIB and the pixel type outlive a test, so both are put back for the next one.
        EndTransfer();
        SetCurrentPixelType(TWPT_BW);
    }
    // Holds a DIB as a preparation would and reports its row length.
    TW_UINT32 Hold(LONG width, LONG height, WORD bits, int colours = 0)
    {
        TW_UINT32 rowLength = 0;
        // The block is not freed here: EndTransfer releases it unless DetachTransferDib has handed
        // it over.
        EXPECT_TRUE(HoldTransferDib(MakeDib(width, height, bits, colours), &rowLength));
        return rowLength;
    }
    struct Strip {
        int result;
        TW_UINT32 bytes, last;
    };
    Strip Copy(TW_UINT32 length)
    {
        // Refilled for each call, with 16 bytes beyond the length passed on, so that bytes left
        // alone or written too far still show as 0xEE.
        buffer.assign(length + 16, 0xEE);
        Strip strip = {};
        strip.result = CopyNextRows(buffer.data(), length, &strip.bytes, &strip.last);
        return strip;
    }
    std::vector<BYTE> buffer;
};

TEST_F(TransferRowsTest, CopiesWholeRowsTopFirstAndFlagsTheBottomRow)
{
    // 24-bit 3 x 5: rows of 12 bytes; 2.5 rows per buffer.
    ASSERT_EQ(Hold(3, 5, 24), 12u);
    // A buffer of 30 bytes takes two rows of 12, so five rows go out as 2, 2 and 1, starting at
    // rows 0, 2 and 4.
    const struct {
        TW_UINT32 bytes, last;
        int firstRow;
    } strips[] = {{24, 0, 0}, {24, 0, 2}, {12, 1, 4}};
    for (const auto& s : strips) {
        Strip strip = Copy(30);
        ASSERT_EQ(strip.result, 1);
        EXPECT_EQ(strip.bytes, s.bytes) << s.firstRow;
        EXPECT_EQ(strip.last, s.last) << s.firstRow;
        for (TW_UINT32 i = 0; i < strip.bytes; ++i)
            ASSERT_EQ(buffer[i], RowByte(s.firstRow + i / 12, i % 12)) << s.firstRow << " " << i;
        EXPECT_EQ(buffer[strip.bytes], 0xEE) << "written past the rows";
    }
    EXPECT_TRUE(AllRowsCopied());
}

TEST_F(TransferRowsTest, FlagsTheLastStripInTheSameCallWhenRoomIsLeft)
{
    // 100 one-bit pixels round up to 16 bytes a row, and the two colours put 8 bytes between
    // header and pixels, which the copy has to skip.
    ASSERT_EQ(Hold(100, 3, 1, 2), 16u);
    Strip strip = Copy(1000);
    EXPECT_EQ(strip.result, 1);
    EXPECT_EQ(strip.bytes, 48u);
    EXPECT_EQ(strip.last, 1u);
    for (TW_UINT32 i = 0; i < 48; ++i)
        ASSERT_EQ(buffer[i], RowByte(i / 16, i % 16)) << i;
}

TEST_F(TransferRowsTest, ABufferShorterThanARowCopiesNothing)
{
    Hold(3, 2, 24);
    // Six bytes are half a row: the call succeeds with 0 bytes and leaves the last-strip flag
    // clear, as the rows are still to come.
    Strip strip = Copy(6);
    EXPECT_EQ(strip.result, 1);
    EXPECT_EQ(strip.bytes, 0u);
    EXPECT_EQ(strip.last, 0u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_FALSE(AllRowsCopied());
}

TEST_F(TransferRowsTest, AfterTheBottomRowNothingIsRead)
{
    Hold(3, 2, 24);
    ASSERT_EQ(Copy(100).last, 1u);
    // Asked twice, since the first call after the end must not disturb the finished state either.
    for (int again = 0; again < 2; ++again) {
        Strip strip = Copy(100);
        EXPECT_EQ(strip.result, 1);
        EXPECT_EQ(strip.bytes, 0u);
        EXPECT_EQ(strip.last, 1u);
        EXPECT_EQ(buffer[0], 0xEE);
    }
}

TEST_F(TransferRowsTest, TopDownDibsStillGoTopRowFirst)
{
    ASSERT_EQ(Hold(3, -4, 24), 12u);
    Strip first = Copy(24);
    EXPECT_EQ(first.bytes, 24u);
    EXPECT_EQ(first.last, 0u);
    for (TW_UINT32 i = 0; i < 24; ++i)
        ASSERT_EQ(buffer[i], RowByte(i / 12, i % 12)) << i;
    Strip second = Copy(24);
    EXPECT_EQ(second.last, 1u);
    for (TW_UINT32 i = 0; i < 24; ++i)
        ASSERT_EQ(buffer[i], RowByte(2 + i / 12, i % 12)) << i;
}

TEST_F(TransferRowsTest, RgbRowsSwapEachWholeGroupPaddingIncluded)
{
    SetCurrentPixelType(TWPT_RGB);
    // 3 pixels: 9 bytes and 3 of padding, the padding group reversed too.
    ASSERT_EQ(Hold(3, 1, 24), 12u);
    ASSERT_EQ(Copy(12).bytes, 12u);
    for (DWORD group = 0; group < 12; group += 3) {
        EXPECT_EQ(buffer[group], RowByte(0, group + 2)) << group;
        EXPECT_EQ(buffer[group + 1], RowByte(0, group + 1)) << group;
        EXPECT_EQ(buffer[group + 2], RowByte(0, group)) << group;
    }
    EndTransfer();

    // 2 pixels: 6 bytes and 2 of padding, which are not written.
    ASSERT_EQ(Hold(2, 1, 24), 8u);
    // The count is the full row of 8 although only the 6 bytes of whole groups are written.
    ASSERT_EQ(Copy(8).bytes, 8u);
    for (DWORD group = 0; group < 6; group += 3) {
        EXPECT_EQ(buffer[group], RowByte(0, group + 2)) << group;
        EXPECT_EQ(buffer[group + 1], RowByte(0, group + 1)) << group;
        EXPECT_EQ(buffer[group + 2], RowByte(0, group)) << group;
    }
    EXPECT_EQ(buffer[6], 0xEE);
    EXPECT_EQ(buffer[7], 0xEE);
}

TEST_F(TransferRowsTest, OtherPixelTypesCopyRowsUnchanged)
{
    for (TW_UINT16 pixelType : {TWPT_BW, TWPT_GRAY}) {
        SetCurrentPixelType(pixelType);
        Hold(3, 1, 24);
        ASSERT_EQ(Copy(12).bytes, 12u);
        for (DWORD o = 0; o < 12; ++o)
            EXPECT_EQ(buffer[o], RowByte(0, o)) << pixelType << " " << o;
        EndTransfer();
    }
}

TEST_F(TransferRowsTest, NoDibMeansNoRows)
{
    // Result 0 tells a missing DIB from a buffer that is merely too short, which gives 1 with 0
    // bytes.
    Strip strip = Copy(100);
    EXPECT_EQ(strip.result, 0);
    EXPECT_EQ(strip.bytes, 0u);
    EXPECT_FALSE(AllRowsCopied());
}

TEST_F(TransferRowsTest, AHandedOverDibIsNeitherCopiedNorFreed)
{
    Hold(3, 2, 24);
    HGLOBAL dib = DetachTransferDib();
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(sourceContext.transferDib, nullptr);
    EXPECT_EQ(Copy(100).result, 0);
    EndTransfer();
    // Still the receiver's, whole and unlocked.
    EXPECT_EQ(GlobalSize(dib), 40u + 24);
    EXPECT_EQ(GlobalFlags(dib) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(dib), nullptr);
}

TEST_F(TransferRowsTest, EndTransferReleasesTheHeldDib)
{
    Hold(3, 2, 24);
    EXPECT_NE(sourceContext.transferDib, nullptr);
    EndTransfer();
    EXPECT_EQ(sourceContext.transferDib, nullptr);
    EXPECT_EQ(Copy(100).result, 0);
}

TEST_F(TransferRowsTest, ADibTooSmallForItsRowsGetsNoRows)
{
    HGLOBAL dib = MakeDib(3, 2, 24, 0);
    BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    // 200 rows of 12 bytes claim 2400, but the block was made for two rows, 24 bytes.
    header->biHeight = 200;
    GlobalUnlock(dib);
    TW_UINT32 rowLength = 0;
    EXPECT_TRUE(HoldTransferDib(dib, &rowLength));
    // The buffer has room for all 2400 bytes, so the refusal comes from the size of the DIB.
    EXPECT_EQ(Copy(10000).result, 0);
}

} // namespace
