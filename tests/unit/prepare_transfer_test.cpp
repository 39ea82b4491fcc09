// Preparing a page for transfer: the page file is copied over the transfer
// file and deleted, and the copy is read into the transfer DIB, converted
// first when GDI+ can decode what the bitmap reader does not take.
#include <gtest/gtest.h>

#include <objidl.h>
#include <string.h>

#include <gdiplus.h>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "pages/page_files.h"
#include "support/image_fixtures.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

namespace {

std::string PageName(PageFileKind kind, int page)
{
    char name[MAX_PATH];
    FormatPageName(kind, page, name);
    return name;
}

class PrepareTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        ASSERT_TRUE(GetPageFolder(MAX_PATH, folder));
        CreateDirectoryA(folder, nullptr);
        transferName = PageName(TransferFile, 0);
        sourceContext.imageWidth = -1;
        sourceContext.imageLength = -1;
    }
    void TearDown() override
    {
        EndTransfer();
        DeleteFileA(PageName(PageFile, page).c_str());
        DeleteFileA(transferName.c_str());
    }
    bool Prepare(const Bytes& content)
    {
        EXPECT_TRUE(WriteBytes(PageName(PageFile, page), content));
        rowLength = 0;
        return PrepareTransfer(page, &rowLength) != FALSE;
    }
    const BYTE* LockedDib()
    {
        return static_cast<const BYTE*>(GlobalLock(sourceContext.transferDib));
    }

    ScopedGdiplus gdiplus;
    int page = 3;
    std::string transferName;
    TW_UINT32 rowLength = 0;
};

TEST_F(PrepareTransferTest, ABitmapPageIsCopiedReadAndItsFileDeleted)
{
    BitmapShape bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    Bytes content = MakeBitmap(bitmap);
    ASSERT_TRUE(Prepare(content));
    EXPECT_EQ(rowLength, 12u);
    EXPECT_FALSE(FileExists(PageName(PageFile, page)));
    Bytes copy;
    ASSERT_TRUE(ReadBytes(transferName, &copy));
    EXPECT_EQ(copy, content);
    EXPECT_EQ(sourceContext.imageWidth, 3);
    EXPECT_EQ(sourceContext.imageLength, 2);

    const BYTE* dib = LockedDib();
    ASSERT_NE(dib, nullptr);
    Bytes pixels = BitmapPixels(bitmap);
    EXPECT_EQ(memcmp(dib + 40, pixels.data(), pixels.size()), 0);
    GlobalUnlock(sourceContext.transferDib);

    // The top row, stored last, comes first.
    BYTE row[12];
    TW_UINT32 written = 0, last = 0;
    ASSERT_EQ(CopyNextRows(row, sizeof(row), &written, &last), 1);
    EXPECT_EQ(memcmp(row, pixels.data() + 12, 12), 0);
}

TEST_F(PrepareTransferTest, AMissingPageFileLeavesTheTransferFileAlone)
{
    Bytes earlier = PatternBytes(100, 4);
    ASSERT_TRUE(WriteBytes(transferName, earlier));
    rowLength = 0;
    EXPECT_FALSE(PrepareTransfer(99, &rowLength));
    EXPECT_EQ(sourceContext.transferDib, nullptr);
    Bytes after;
    ASSERT_TRUE(ReadBytes(transferName, &after));
    EXPECT_EQ(after, earlier);
    EXPECT_EQ(sourceContext.imageWidth, -1);
}

TEST_F(PrepareTransferTest, ContentNoDecoderTakesFailsAndThePageIsGone)
{
    EXPECT_FALSE(Prepare(PatternBytes(500, 1)));
    EXPECT_EQ(sourceContext.transferDib, nullptr);
    EXPECT_FALSE(FileExists(PageName(PageFile, page)));
    EXPECT_TRUE(FileExists(transferName));
    EXPECT_EQ(sourceContext.imageWidth, 0);
}

TEST_F(PrepareTransferTest, AJfifPageIsConvertedAndDeliveredWithItsPixels)
{
    Bytes jpeg = MakeJpeg(20, 6);
    std::string reference = PageName(PageFile, 90);
    ASSERT_TRUE(WriteBytes(reference, jpeg));
    UINT width = 0, height = 0;
    Bytes expected = DecodeRowsTopFirst(reference, &width, &height);
    DeleteFileA(reference.c_str());
    ASSERT_EQ(width, 20u);
    ASSERT_EQ(height, 6u);

    ASSERT_TRUE(Prepare(jpeg));
    EXPECT_EQ(rowLength, 60u);
    EXPECT_EQ(sourceContext.imageWidth, 20);
    EXPECT_EQ(sourceContext.imageLength, 6);
    Bytes rows(60 * 6);
    TW_UINT32 written = 0, last = 0;
    ASSERT_EQ(CopyNextRows(rows.data(), rows.size(), &written, &last), 1);
    EXPECT_EQ(written, 360u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(rows, expected);
}

TEST_F(PrepareTransferTest, ABitmapWithANewerHeaderIsConverted)
{
    BitmapShape bitmap;
    bitmap.width = 5;
    bitmap.height = 4;
    bitmap.bits = 32;
    bitmap.alpha = true;   // a V5 header the reader refuses
    ASSERT_TRUE(Prepare(MakeBitmap(bitmap)));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(LockedDib());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 5);
    EXPECT_EQ(header->biHeight, 4);
    GlobalUnlock(sourceContext.transferDib);
}

// A 32-bit colour page goes out as the 24-bit colour that image information
// reports, every pixel intact, in either transfer.
TEST_F(PrepareTransferTest, AThirtyTwoBitPageIsDeliveredAsTwentyFourBitColour)
{
    BitmapShape bitmap;
    bitmap.width = 7;
    bitmap.height = 3;
    bitmap.bits = 32;
    Bytes content = MakeBitmap(bitmap);
    std::string reference = PageName(PageFile, 90);
    ASSERT_TRUE(WriteBytes(reference, content));
    UINT width = 0, height = 0;
    Bytes expected = DecodeRowsTopFirst(reference, &width, &height);
    DeleteFileA(reference.c_str());
    ASSERT_EQ(expected.size(), 7u * 3 * 3);

    SetCurrentPixelType(TWPT_RGB);
    ASSERT_TRUE(Prepare(content));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(LockedDib());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biBitCount, 24);
    GlobalUnlock(sourceContext.transferDib);
    EXPECT_EQ(rowLength, 24u);   // 7 pixels of 3 bytes, padded to 4
    Bytes rows(24 * 3);
    TW_UINT32 written = 0, last = 0;
    ASSERT_EQ(CopyNextRows(rows.data(), rows.size(), &written, &last), 1);
    EXPECT_EQ(last, 1u);
    for (UINT y = 0; y < 3; ++y) {
        for (UINT x = 0; x < 7; ++x) {
            const BYTE* got = &rows[y * 24 + x * 3];        // red, green, blue
            const BYTE* want = &expected[(y * 7 + x) * 3];  // blue, green, red
            EXPECT_EQ(got[0], want[2]) << x << "," << y;
            EXPECT_EQ(got[1], want[1]) << x << "," << y;
            EXPECT_EQ(got[2], want[0]) << x << "," << y;
        }
    }
    SetCurrentPixelType(TWPT_BW);
}

TEST_F(PrepareTransferTest, APageUnderALongTemporaryPathIsDelivered)
{
    // A transfer file name of well over 128 characters, still short of 260.
    char temp[MAX_PATH] = "";
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    std::string longTemp = std::string(temp) + std::string(120, 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryA(longTemp.c_str(), nullptr));
    SetEnvironmentVariableA("TMP", longTemp.c_str());
    SetEnvironmentVariableA("TEMP", longTemp.c_str());
    char folder[MAX_PATH];
    ASSERT_TRUE(GetPageFolder(MAX_PATH, folder));
    CreateDirectoryA(folder, nullptr);
    std::string longTransfer = PageName(TransferFile, 0);
    EXPECT_GT(longTransfer.size(), 128u);

    BitmapShape bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    EXPECT_TRUE(Prepare(MakeBitmap(bitmap)));
    EXPECT_EQ(rowLength, 12u);
    EXPECT_NE(sourceContext.transferDib, nullptr);

    EndTransfer();
    DeleteFileA(PageName(PageFile, page).c_str());
    DeleteFileA(longTransfer.c_str());
    RemoveDirectoryA(folder);
    RemoveDirectoryA(longTemp.c_str());
    SetEnvironmentVariableA("TMP", temp);
    SetEnvironmentVariableA("TEMP", temp);
}

TEST_F(PrepareTransferTest, ANewPreparationReplacesTheDibHeld)
{
    BitmapShape first;
    ASSERT_TRUE(Prepare(MakeBitmap(first)));
    BitmapShape second;
    second.width = 7;
    second.bits = 8;
    ASSERT_TRUE(Prepare(MakeBitmap(second)));
    EXPECT_EQ(rowLength, 8u);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(LockedDib());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 7);
    EXPECT_EQ(header->biBitCount, 8);
    GlobalUnlock(sourceContext.transferDib);
}

} // namespace
