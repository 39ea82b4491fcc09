// Preparing a page for transfer: the page file is moved over the transfer
// file (copied and deleted when it cannot be moved) and read into the
// transfer DIB, decoded by GDI+ when the bitmap reader does not take it.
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

// The file system's identity of a file; 0 when it cannot be opened.
unsigned long long FileIdentity(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    BOOL known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return known ? (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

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
        earlierName = PageName(EarlierTransferFile, 0);
        sourceContext.imageWidth = -1;
        sourceContext.imageLength = -1;
    }
    void TearDown() override
    {
        EndTransfer();
        DeleteFileA(PageName(PageFile, page).c_str());
        DeleteFileA(transferName.c_str());
        DeleteFileA(earlierName.c_str());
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
    // The transfer file holds the page's bytes, its size is recorded and
    // the DIB held has its pixels.
    void ExpectBitmapHeld(const BitmapShape& bitmap, const Bytes& content)
    {
        Bytes copy;
        ASSERT_TRUE(ReadBytes(transferName, &copy));
        EXPECT_EQ(copy, content);
        EXPECT_EQ(sourceContext.imageWidth, bitmap.width);
        EXPECT_EQ(sourceContext.imageLength, bitmap.height);
        const BYTE* dib = LockedDib();
        ASSERT_NE(dib, nullptr);
        Bytes pixels = BitmapPixels(bitmap);
        EXPECT_EQ(memcmp(dib + sizeof(BITMAPINFOHEADER), pixels.data(), pixels.size()), 0);
        GlobalUnlock(sourceContext.transferDib);
    }

    ScopedGdiplus gdiplus;
    int page = 3;
    std::string transferName;
    std::string earlierName;
    TW_UINT32 rowLength = 0;
};

TEST_F(PrepareTransferTest, ABitmapPageIsMovedReadAndItsFileGone)
{
    BitmapShape bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    Bytes content = MakeBitmap(bitmap);
    ASSERT_TRUE(WriteBytes(PageName(PageFile, page), content));
    unsigned long long pageIdentity = FileIdentity(PageName(PageFile, page));
    ASSERT_NE(pageIdentity, 0u);
    ASSERT_TRUE(Prepare(content));
    EXPECT_EQ(rowLength, 12u);
    EXPECT_FALSE(FileExists(PageName(PageFile, page)));
    // The page itself became the transfer file: no copy was made.
    EXPECT_EQ(FileIdentity(transferName), pageIdentity);
    ExpectBitmapHeld(bitmap, content);

    Bytes pixels = BitmapPixels(bitmap);
    // The top row, stored last, comes first.
    BYTE row[12];
    TW_UINT32 written = 0, last = 0;
    ASSERT_EQ(CopyNextRows(row, sizeof(row), &written, &last), 1);
    EXPECT_EQ(memcmp(row, pixels.data() + 12, 12), 0);
}

// A page file that cannot be moved (held open by someone who lets it be
// read but not renamed) is copied instead, and delivered all the same.
TEST_F(PrepareTransferTest, APageThatCannotBeMovedIsCopiedAndDelivered)
{
    BitmapShape bitmap;
    bitmap.width = 5;
    bitmap.height = 3;
    Bytes content = MakeBitmap(bitmap);
    std::string pageName = PageName(PageFile, page);
    ASSERT_TRUE(WriteBytes(pageName, content));
    HANDLE held = CreateFileA(pageName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The move the preparation makes first is refused as long as the handle is open.
    std::string probe = PageName(PageFile, 91);
    ASSERT_FALSE(MoveFileExA(pageName.c_str(), probe.c_str(), MOVEFILE_REPLACE_EXISTING));

    rowLength = 0;
    BOOL prepared = PrepareTransfer(page, &rowLength);
    CloseHandle(held);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(rowLength, 16u);
    ExpectBitmapHeld(bitmap, content);
    DeleteFileA(probe.c_str());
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
    EXPECT_FALSE(FileExists(earlierName));
    EXPECT_EQ(sourceContext.imageWidth, -1);
}

// The transfer file a page replaces is renamed out of the way and removed
// only once the transfer has ended: no removal of a whole page's file on
// the way to the DIB.
TEST_F(PrepareTransferTest, TheEarlierTransferFileGoesOnceTheTransferHasEnded)
{
    Bytes earlier = PatternBytes(100, 4);
    ASSERT_TRUE(WriteBytes(transferName, earlier));
    BitmapShape bitmap;
    Bytes content = MakeBitmap(bitmap);
    ASSERT_TRUE(Prepare(content));
    ExpectBitmapHeld(bitmap, content);
    Bytes setAside;
    ASSERT_TRUE(ReadBytes(earlierName, &setAside));
    EXPECT_EQ(setAside, earlier);

    EndTransfer();
    RemoveEarlierTransferFile();
    EXPECT_FALSE(FileExists(earlierName));
    Bytes after;
    ASSERT_TRUE(ReadBytes(transferName, &after));
    EXPECT_EQ(after, content);
}

TEST_F(PrepareTransferTest, ContentNoDecoderTakesFailsAndThePageIsGone)
{
    EXPECT_FALSE(Prepare(PatternBytes(500, 1)));
    EXPECT_EQ(sourceContext.transferDib, nullptr);
    EXPECT_FALSE(FileExists(PageName(PageFile, page)));
    EXPECT_TRUE(FileExists(transferName));
    EXPECT_EQ(sourceContext.imageWidth, 0);
}

// TIFF-like pages whose directory or values lie past the end of the file:
// GDI+ reads them from the file only, fails, and the preparation with it.
TEST_F(PrepareTransferTest, ATiffPageWithOffsetsPastItsEndFailsCleanly)
{
    Bytes directoryPastEnd = {'I', 'I', 42, 0, 0x00, 0x00, 0x01, 0x00};
    Bytes bigEndian = {'M', 'M', 0, 42, 0x00, 0x01, 0x00, 0x00};
    // One entry (ImageWidth, a LONG array) whose values lie far past the end.
    Bytes valuesPastEnd = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x00, 0x01, 4, 0,
                           0x10, 0, 0, 0, 0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0};
    const struct {
        const char* label;
        Bytes content;
    } cases[] = {
        {"directory past the end", directoryPastEnd},
        {"big-endian, directory past the end", bigEndian},
        {"values past the end", valuesPastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(Prepare(c.content));
        EXPECT_EQ(sourceContext.transferDib, nullptr);
        EXPECT_FALSE(FileExists(PageName(PageFile, page)));
    }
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

// Run-length encoded rows are decoded, never handed out as the bytes that
// code them.
TEST_F(PrepareTransferTest, ARunLengthEncodedPageIsDeliveredDecoded)
{
    const BYTE levels[2][8] = {{0x10, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20},
                               {5, 5, 5, 5, 5, 5, 5, 5}};   // top row first
    BitmapShape bitmap;
    bitmap.bits = 8;
    bitmap.width = 8;
    bitmap.height = 2;
    // Bottom row: a run of eight; top row: two runs of four; end of bitmap.
    bitmap.pixels = {8, 5, 0, 0, 4, 0x10, 4, 0x20, 0, 0, 0, 1};
    Bytes content = MakeBitmap(bitmap);
    const size_t compressionAt = sizeof(BITMAPFILEHEADER) + 16;
    const DWORD runLength8 = BI_RLE8;
    memcpy(content.data() + compressionAt, &runLength8, sizeof(runLength8));

    SetCurrentPixelType(TWPT_GRAY);
    ASSERT_TRUE(Prepare(content));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(LockedDib());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    WORD bits = header->biBitCount;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(header + 1);
    Bytes rows(rowLength * 2);
    TW_UINT32 written = 0, last = 0;
    ASSERT_EQ(CopyNextRows(rows.data(), rows.size(), &written, &last), 1);
    EXPECT_EQ(last, 1u);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            const BYTE* pixel = &rows[y * rowLength + x * (bits / 8)];
            BYTE level = bits == 8 ? table[pixel[0]].rgbGreen : pixel[1];
            EXPECT_EQ(level, levels[y][x]) << x << "," << y << " at " << bits << " bits";
        }
    }
    GlobalUnlock(sourceContext.transferDib);
    SetCurrentPixelType(TWPT_BW);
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
