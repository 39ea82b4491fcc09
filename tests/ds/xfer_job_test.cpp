// Whole scan jobs through DS_Entry with the simulated UI engine: every page
// delivered natively or in strips is compared pixel for pixel with the
// page the engine wrote; the job walk of DAT_PENDINGXFERS and the failures
// of the transfers, with what the engine is told.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <objidl.h>

#include <gdiplus.h>

#include "support/engine_fixture.h"
#include "support/image_fixtures.h"
#include "support/settings_fixture.h"

namespace {

DWORD RowCount(const BitmapShape& bitmap)
{
    return bitmap.height < 0 ? -bitmap.height : bitmap.height;
}

// The rows a memory transfer delivers, top row first: the page's rows,
// and for RGB each whole 3-byte group turned from blue-green-red into
// red-green-blue, the bytes after the last whole group left as the buffer
// had them (fill).
Bytes ExpectedStripRows(const BitmapShape& bitmap, TW_INT16 pixelType, BYTE fill)
{
    Bytes stored = BitmapPixels(bitmap);
    DWORD stride = BitmapStride(bitmap.width, bitmap.bits);
    DWORD rows = RowCount(bitmap);
    Bytes out;
    for (DWORD top = 0; top < rows; ++top) {
        DWORD index = bitmap.topDown ? top : rows - 1 - top;
        const BYTE* row = stored.data() + index * stride;
        Bytes copy(row, row + stride);
        if (pixelType == TWPT_RGB && stride > 2) {
            copy.assign(stride, fill);
            for (DWORD j = 0; j + 2 < stride; j += 3) {
                copy[j] = row[j + 2];
                copy[j + 1] = row[j + 1];
                copy[j + 2] = row[j];
            }
        }
        out.insert(out.end(), copy.begin(), copy.end());
    }
    return out;
}

// A 24-bit, an 8-bit (top-down) and a 1-bit page of unlike sizes.
std::vector<BitmapShape> MixedPages()
{
    std::vector<BitmapShape> pages(3);
    pages[0].width = 37;
    pages[0].height = 11;
    pages[0].patternSeed = 1;
    pages[1].width = 13;
    pages[1].height = 7;
    pages[1].bits = 8;
    pages[1].topDown = true;
    pages[1].patternSeed = 2;
    pages[2].width = 70;
    pages[2].height = 9;
    pages[2].bits = 1;
    pages[2].patternSeed = 3;
    return pages;
}

class XferJobTest : public EngineSessionTest {
protected:
    // Page files beside the engine, delivered in order, the first at once.
    void WriteJob(const std::vector<Bytes>& pages, const std::string& extra = "")
    {
        std::vector<std::string> names;
        for (size_t k = 0; k < pages.size(); ++k) {
            names.push_back("source" + std::to_string(k + 1) + ".bin");
            ASSERT_TRUE(WriteBytes(EngineFolder() + names.back(), pages[k]));
        }
        WriteJobFile(JobOfFiles(names, extra));
    }
    void WriteBitmapJob(const std::vector<BitmapShape>& pages, const std::string& extra = "")
    {
        std::vector<Bytes> files;
        for (const BitmapShape& bitmap : pages)
            files.push_back(MakeBitmap(bitmap));
        WriteJob(files, extra);
    }
    // Opens, enables and runs the application's loop up to MSG_XFERREADY.
    void StartJob()
    {
        ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_TRUE(PumpUntil(ds, [&] { return CountNotifications(dsm, MSG_XFERREADY) == 1; }));
    }
    // DAT_IMAGEINFO is served in state 600 only.
    bool InStateXferReady(TW_INT16* pixelType = nullptr)
    {
        TW_IMAGEINFO info = {};
        bool ready = CallSource(ds, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS;
        if (!ready)
            ReadConditionCode(ds);
        if (pixelType != nullptr)
            *pixelType = info.PixelType;
        return ready;
    }
    TW_UINT16 Pending(TW_UINT16 MSG, TW_PENDINGXFERS* pending)
    {
        pending->Count = 0xFFFF;
        return CallSource(ds, DG_CONTROL, DAT_PENDINGXFERS, MSG, pending);
    }
    TW_UINT16 NativeXfer(HGLOBAL* handle)
    {
        *handle = nullptr;
        return CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, handle);
    }
    // A native transfer whose page the test does not look at.
    TW_UINT16 NativeXferDiscarded()
    {
        HGLOBAL dib = nullptr;
        TW_UINT16 result = NativeXfer(&dib);
        if (dib != nullptr)
            GlobalFree(dib);
        return result;
    }
    TW_UINT16 MemXfer(TW_IMAGEMEMXFER* xfer, void* buffer, TW_UINT32 length,
                      TW_UINT32 flags = TWMF_APPOWNS | TWMF_POINTER)
    {
        xfer->Memory.Flags = flags;
        xfer->Memory.Length = length;
        xfer->Memory.TheMem = buffer;
        return CallSource(ds, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, xfer);
    }
    // The engine's log from the start of the scan on.
    std::vector<std::string> JobLog()
    {
        std::vector<std::string> log = ReadEngineLog();
        std::vector<std::string> job;
        bool started = false;
        for (const std::string& line : log) {
            started = started || line == "Scan";
            if (started && line != "Scan")
                job.push_back(line);
        }
        return job;
    }
    // The engine's log of a job of n pages that ran to its end.
    std::vector<std::string> WholeJobLog(int pages)
    {
        std::vector<std::string> log;
        for (int k = 1; k <= pages; ++k) {
            log.push_back("PageArrived " + std::to_string(k) + " 0");
            log.push_back("NextPageRequest");
        }
        log.push_back("PageArrived " + std::to_string(pages + 1) + " 1");
        log.push_back("JobDoneMessage");
        return log;
    }
    std::string PageFile(int page) { return EnginePageFolder() + std::to_string(page); }
};

TEST_F(XferJobTest, NativeJobDeliversEveryPageAsTheEngineWroteIt)
{
    std::vector<BitmapShape> pages = MixedPages();
    WriteBitmapJob(pages);
    StartJob();

    for (size_t k = 0; k < pages.size(); ++k) {
        const BitmapShape& bitmap = pages[k];
        ASSERT_TRUE(InStateXferReady()) << k;
        HGLOBAL dib = nullptr;
        ASSERT_EQ(NativeXfer(&dib), TWRC_XFERDONE) << k;
        ASSERT_NE(dib, nullptr);
        EXPECT_FALSE(FileExists(PageFile(k + 1))) << k;

        const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
        ASSERT_NE(block, nullptr);
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
        EXPECT_EQ(header->biSize, 40u);
        EXPECT_EQ(header->biWidth, bitmap.width) << k;
        EXPECT_EQ(header->biHeight, bitmap.topDown ? -bitmap.height : bitmap.height) << k;
        EXPECT_EQ(header->biBitCount, bitmap.bits) << k;
        // The grey table the file holds, then its pixels, as read.
        Bytes file = MakeBitmap(bitmap);
        DWORD colours = bitmap.bits <= 8 ? 1u << bitmap.bits : 0;
        EXPECT_EQ(header->biClrUsed, colours) << k;
        EXPECT_EQ(memcmp(block + 40, file.data() + 54, 4 * colours), 0) << k;
        Bytes pixels = BitmapPixels(bitmap);
        EXPECT_EQ(header->biSizeImage, pixels.size()) << k;
        EXPECT_EQ(memcmp(block + 40 + 4 * colours, pixels.data(), pixels.size()), 0) << k;
        GlobalUnlock(dib);
        GlobalFree(dib);   // the application's block

        TW_PENDINGXFERS pending;
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS) << k;
        bool last = k + 1 == pages.size();
        EXPECT_EQ(pending.Count, last ? 0 : 1) << k;
        EXPECT_EQ(EngineLogHas("JobDoneMessage"), last) << k;
        // The page's transfer file stays; the one before it is gone.
        Bytes transferred;
        ASSERT_TRUE(ReadBytes(EnginePageFolder() + "twrcvimg.bmp", &transferred)) << k;
        EXPECT_EQ(transferred, file) << k;
        EXPECT_FALSE(FileExists(EnginePageFolder() + "twrcvimg.old")) << k;
    }
    // The source stays in state 600 at the end of the job.
    EXPECT_TRUE(InStateXferReady());
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 1);
    EXPECT_EQ(JobLog(), WholeJobLog(3));
}

TEST_F(XferJobTest, MemoryJobDeliversEveryPageInStripsAsTheEngineWroteIt)
{
    std::vector<BitmapShape> pages = MixedPages();
    WriteBitmapJob(pages);
    StartJob();

    const BYTE fill = 0;
    for (size_t k = 0; k < pages.size(); ++k) {
        const BitmapShape& bitmap = pages[k];
        TW_INT16 pixelType = -1;
        ASSERT_TRUE(InStateXferReady(&pixelType)) << k;
        if (k == 0) {
            EXPECT_EQ(pixelType, TWPT_RGB);   // so the colour swap is exercised
        }
        DWORD stride = BitmapStride(bitmap.width, bitmap.bits);
        // Three whole rows and a bit per strip; the second page's buffer is a handle.
        TW_UINT32 length = 3 * stride + 5;
        bool asHandle = k == 1;
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
        Bytes buffer(length, fill);

        Bytes delivered;
        DWORD rows = RowCount(bitmap);
        TW_UINT16 result = TWRC_SUCCESS;
        for (DWORD strip = 0; result == TWRC_SUCCESS; ++strip) {
            ASSERT_LT(strip, rows) << "no end of the page";
            TW_IMAGEMEMXFER xfer;
            memset(&xfer, 0xAB, sizeof(xfer));
            result = asHandle ? MemXfer(&xfer, handle, length, TWMF_APPOWNS | TWMF_HANDLE)
                              : MemXfer(&xfer, buffer.data(), length);
            ASSERT_TRUE(result == TWRC_SUCCESS || result == TWRC_XFERDONE) << k << " " << strip;
            EXPECT_EQ(xfer.Compression, TWCP_NONE);
            EXPECT_EQ(xfer.BytesPerRow, stride) << k;
            EXPECT_EQ(xfer.Columns, static_cast<TW_UINT32>(bitmap.width)) << k;
            EXPECT_EQ(xfer.XOffset, 0u);
            EXPECT_EQ(xfer.YOffset, delivered.size() / stride) << k << " " << strip;
            EXPECT_EQ(xfer.Rows, xfer.BytesWritten / stride);
            const BYTE* data = asHandle ? static_cast<const BYTE*>(GlobalLock(handle))
                                        : buffer.data();
            ASSERT_NE(data, nullptr);
            delivered.insert(delivered.end(), data, data + xfer.BytesWritten);
            if (asHandle)
                GlobalUnlock(handle);
            EXPECT_EQ(result == TWRC_XFERDONE, delivered.size() == rows * stride) << k;
        }
        EXPECT_EQ(delivered, ExpectedStripRows(bitmap, pixelType, fill)) << k;
        EXPECT_FALSE(FileExists(PageFile(k + 1))) << k;

        // Past the last strip: refused, and nothing is written.
        TW_IMAGEMEMXFER after;
        memset(&after, 0xAB, sizeof(after));
        Bytes untouched(length, 0x5A);
        TW_IMAGEMEMXFER before = after;
        before.Memory = {TWMF_APPOWNS | TWMF_POINTER, length, untouched.data()};
        EXPECT_EQ(MemXfer(&after, untouched.data(), length), TWRC_FAILURE) << k;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR) << k;
        EXPECT_EQ(memcmp(&after, &before, sizeof(after)), 0) << k;
        EXPECT_EQ(untouched, Bytes(length, 0x5A)) << k;
        GlobalFree(handle);

        TW_PENDINGXFERS pending;
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS) << k;
        EXPECT_EQ(pending.Count, k + 1 == pages.size() ? 0 : 1) << k;
    }
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 0);
    EXPECT_EQ(JobLog(), WholeJobLog(3));
}

TEST_F(XferJobTest, StripsHoldAsManyWholeRowsAsTheBufferTakes)
{
    // Three 24-bit pages of 1000 x 10 pixels: rows of 3000 bytes.
    BitmapShape page;
    page.width = 1000;
    page.height = 10;
    WriteBitmapJob({page, page, page});
    StartJob();
    const struct {
        TW_UINT32 length;
        std::vector<TW_UINT32> rows;   // per call; the last call says TWRC_XFERDONE
    } cases[] = {
        {32768, {10}},
        {7000, {2, 2, 2, 2, 2}},
        {100, {0}},                    // shorter than a row: no progress, no failure
    };
    for (const auto& c : cases) {
        Bytes buffer(c.length);
        TW_UINT32 offset = 0;
        for (size_t call = 0; call < c.rows.size(); ++call) {
            TW_IMAGEMEMXFER xfer = {};
            TW_UINT16 result = MemXfer(&xfer, buffer.data(), c.length);
            bool last = call + 1 == c.rows.size() && c.rows[call] != 0;
            EXPECT_EQ(result, last ? TWRC_XFERDONE : TWRC_SUCCESS) << c.length << " " << call;
            EXPECT_EQ(xfer.BytesPerRow, 3000u);
            EXPECT_EQ(xfer.Columns, 1000u);
            EXPECT_EQ(xfer.Rows, c.rows[call]) << c.length << " " << call;
            EXPECT_EQ(xfer.BytesWritten, 3000 * c.rows[call]) << c.length << " " << call;
            EXPECT_EQ(xfer.YOffset, offset) << c.length << " " << call;
            offset += c.rows[call];
        }
        EXPECT_FALSE(InStateXferReady()) << c.length;   // 700 after the first strip
        TW_PENDINGXFERS pending;
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS) << c.length;
    }
}

TEST_F(XferJobTest, JfifPagesOfATypeOneScannerAreDeliveredWithTheirPixels)
{
    // The engine wraps each page's JPEG in TIFF; page processing leaves the
    // JFIF rewrite as the page file, which the transfer converts to a bitmap.
    WriteStandardSettings(1);
    WriteJobFile("[Job]\r\nStartAtOnce=1\r\nPages=2\r\nTiffJpeg=1\r\n"
                 "[Page1]\r\nWidth=40\r\nHeight=12\r\n[Page2]\r\nWidth=24\r\nHeight=30\r\n");
    StartJob();
    ScopedGdiplus gdiplus;
    const UINT sizes[][2] = {{40, 12}, {24, 30}};
    for (int k = 0; k < 2; ++k) {
        Bytes page;
        ASSERT_TRUE(ReadBytes(PageFile(k + 1), &page)) << k;
        ASSERT_GE(page.size(), 2u);
        EXPECT_TRUE(page[0] == 0xFF && page[1] == 0xD8) << "not a JFIF page " << k;
        UINT width = 0, height = 0;
        Bytes expected = DecodeRowsTopFirst(PageFile(k + 1), &width, &height);
        ASSERT_EQ(width, sizes[k][0]) << k;
        ASSERT_EQ(height, sizes[k][1]) << k;

        HGLOBAL dib = nullptr;
        ASSERT_EQ(NativeXfer(&dib), TWRC_XFERDONE) << k;
        const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
        ASSERT_NE(block, nullptr);
        const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
        EXPECT_EQ(header->biWidth, static_cast<LONG>(width)) << k;
        ASSERT_EQ(header->biHeight, static_cast<LONG>(height)) << k;
        ASSERT_EQ(header->biBitCount, 24) << k;
        DWORD stride = BitmapStride(width, 24);
        const BYTE* pixels = block + 40 + 4 * header->biClrUsed;
        for (UINT y = 0; y < height; ++y) {
            EXPECT_EQ(memcmp(pixels + (height - 1 - y) * stride, expected.data() + y * 3 * width,
                             3 * width), 0) << k << " row " << y;
        }
        GlobalUnlock(dib);
        GlobalFree(dib);
        TW_PENDINGXFERS pending;
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS) << k;
        EXPECT_EQ(pending.Count, k == 0 ? 1 : 0) << k;
    }
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 0);
}

// The same pages in memory strips: rows top row first, red first, every
// pixel as GDI+ decodes the page.
TEST_F(XferJobTest, JfifPagesOfATypeOneScannerAreDeliveredInStripsWithTheirPixels)
{
    WriteStandardSettings(1);
    WriteJobFile("[Job]\r\nStartAtOnce=1\r\nPages=2\r\nTiffJpeg=1\r\n"
                 "[Page1]\r\nWidth=40\r\nHeight=12\r\n[Page2]\r\nWidth=23\r\nHeight=30\r\n");
    StartJob();
    ScopedGdiplus gdiplus;
    for (int k = 0; k < 2; ++k) {
        UINT width = 0, height = 0;
        Bytes expected = DecodeRowsTopFirst(PageFile(k + 1), &width, &height);
        ASSERT_FALSE(expected.empty()) << k;
        TW_INT16 pixelType = -1;
        ASSERT_TRUE(InStateXferReady(&pixelType)) << k;
        ASSERT_EQ(pixelType, TWPT_RGB) << k;
        DWORD stride = BitmapStride(width, 24);
        Bytes buffer(5 * stride);   // five rows a strip
        Bytes delivered;
        TW_UINT16 result = TWRC_SUCCESS;
        for (UINT strip = 0; result == TWRC_SUCCESS && strip <= height; ++strip) {
            TW_IMAGEMEMXFER xfer = {};
            result = MemXfer(&xfer, buffer.data(), static_cast<TW_UINT32>(buffer.size()));
            ASSERT_TRUE(result == TWRC_SUCCESS || result == TWRC_XFERDONE) << k << " " << strip;
            ASSERT_EQ(xfer.BytesPerRow, stride) << k;
            delivered.insert(delivered.end(), buffer.begin(), buffer.begin() + xfer.BytesWritten);
        }
        ASSERT_EQ(result, TWRC_XFERDONE) << k;
        ASSERT_EQ(delivered.size(), stride * height) << k;
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                const BYTE* got = &delivered[y * stride + 3 * x];      // red, green, blue
                const BYTE* want = &expected[(y * width + x) * 3];   // blue, green, red
                ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0])
                    << k << " pixel " << x << "," << y;
            }
        }
        TW_PENDINGXFERS pending;
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS) << k;
        EXPECT_EQ(pending.Count, k == 0 ? 1 : 0) << k;
    }
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 0);
}

TEST_F(XferJobTest, ResetFetchesThePagesStillToComeAndLeavesThemUntransferred)
{
    WriteBitmapJob(MixedPages());
    StartJob();
    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);

    TW_PENDINGXFERS pending;
    ASSERT_EQ(Pending(MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    std::vector<std::string> expected = {"PageArrived 1 0", "NextPageRequest", "PageArrived 2 0",
                                         "NextPageRequest", "PageArrived 3 0", "NextPageRequest",
                                         "PageArrived 4 1", "JobDoneMessage"};
    EXPECT_EQ(JobLog(), expected);
    EXPECT_TRUE(FileExists(PageFile(2)));
    EXPECT_TRUE(FileExists(PageFile(3)));
    // State 500: nothing to transfer, and no second reset.
    EXPECT_FALSE(InStateXferReady());
    EXPECT_EQ(NativeXferDiscarded(), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    EXPECT_EQ(Pending(MSG_RESET, &pending), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
}

TEST_F(XferJobTest, PendingGetAnswersAtOnceAndAsksTheEngineNothing)
{
    // Right after load and open: no job, no event.
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_PENDINGXFERS pending;
    DWORD start = GetTickCount();
    ASSERT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_LT(GetTickCount() - start, 300u);
    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);

    // Right after MSG_XFERREADY the next page has not been asked for.
    WriteBitmapJob(MixedPages());
    StartJob();
    start = GetTickCount();
    ASSERT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_LT(GetTickCount() - start, 300u);
    EXPECT_EQ(EngineLogCount("NextPageRequest"), 0);
    EXPECT_TRUE(InStateXferReady());
    // The page announced is still the one transferred.
    HGLOBAL dib = nullptr;
    EXPECT_EQ(NativeXfer(&dib), TWRC_XFERDONE);
    GlobalFree(dib);
}

TEST_F(XferJobTest, TransfersRefusedBeforeAnyPage)
{
    WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=1\r\n");
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    HGLOBAL dib = nullptr;
    EXPECT_EQ(NativeXfer(&dib), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 0);

    // No page is prepared: the memory transfer fails and says so to the engine.
    BYTE buffer[64];
    TW_IMAGEMEMXFER xfer = {};
    EXPECT_EQ(MemXfer(&xfer, buffer, sizeof(buffer)), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
    EXPECT_EQ(xfer.BytesWritten, 0u);
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 1);
}

TEST_F(XferJobTest, APageNoDecoderTakesFailsAndTheEngineIsToldOfTheNativeFailure)
{
    WriteJob({PatternBytes(400, 9), PatternBytes(300, 4)});
    StartJob();

    HGLOBAL dib = reinterpret_cast<HGLOBAL>(0x1234);
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
    EXPECT_EQ(dib, reinterpret_cast<HGLOBAL>(0x1234));
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 1);
    EXPECT_FALSE(FileExists(PageFile(1)));
    EXPECT_TRUE(InStateXferReady());

    // Ending a transfer that never began skips the page: the next one comes.
    TW_PENDINGXFERS pending;
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_TRUE(FileExists(PageFile(2)));

    // The first strip of a page that cannot be prepared tells the engine nothing.
    BYTE buffer[256];
    TW_IMAGEMEMXFER xfer = {};
    EXPECT_EQ(MemXfer(&xfer, buffer, sizeof(buffer)), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 1);
    EXPECT_FALSE(FileExists(PageFile(2)));
    EXPECT_TRUE(InStateXferReady());
}

// TIFF-like pages that no decoder reads whole: offsets past the end of the
// file, in both byte orders.
void AppendLittleEndian(Bytes* bytes, std::initializer_list<DWORD> words)
{
    for (DWORD word : words) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes->push_back(static_cast<BYTE>(word >> shift));
    }
}

struct MalformedPage {
    const char* name;
    Bytes file;
};

std::vector<MalformedPage> MalformedTiffPages()
{
    const DWORD pastTheEnd = 0x7FFFFFF0;
    const Bytes filler = PatternBytes(64, 5);

    Bytes directoryPastTheEnd = {'I', 'I', 0x2A, 0x00};
    AppendLittleEndian(&directoryPastTheEnd, {pastTheEnd});
    directoryPastTheEnd.insert(directoryPastTheEnd.end(), filler.begin(), filler.end());

    Bytes bigEndian = {'M', 'M', 0x00, 0x2A, 0x7F, 0xFF, 0xFF, 0xF0};
    bigEndian.insert(bigEndian.end(), filler.begin(), filler.end());

    // A directory at 8 whose sample, strip and resolution values lie past the end.
    const struct {
        WORD tag, type;
        DWORD count, value;
    } entries[] = {
        {0x0100, 4, 1, 16},            // ImageWidth
        {0x0101, 4, 1, 16},            // ImageLength
        {0x0102, 3, 3, pastTheEnd},    // BitsPerSample
        {0x0111, 4, 16, pastTheEnd},   // StripOffsets
        {0x0117, 4, 16, pastTheEnd},   // StripByteCounts
        {0x011A, 5, 1, pastTheEnd},    // XResolution
    };
    const WORD entryCount = sizeof(entries) / sizeof(entries[0]);
    Bytes valuesPastTheEnd = {'I', 'I', 0x2A, 0x00};
    AppendLittleEndian(&valuesPastTheEnd, {8});
    valuesPastTheEnd.push_back(static_cast<BYTE>(entryCount));
    valuesPastTheEnd.push_back(0);
    for (const auto& entry : entries)
        AppendLittleEndian(&valuesPastTheEnd, {entry.tag | (DWORD(entry.type) << 16), entry.count,
                                               entry.value});
    AppendLittleEndian(&valuesPastTheEnd, {0});   // no next directory

    return {{"directory past the end", directoryPastTheEnd},
            {"big-endian, directory past the end", bigEndian},
            {"values past the end", valuesPastTheEnd}};
}

// A malformed page fails its transfer, native or in strips, with the host
// alive; the next page of the job is delivered whole.
TEST_F(XferJobTest, AMalformedTiffPageFailsItsTransferAndTheNextPageIsDelivered)
{
    BitmapShape good;
    good.width = 9;
    good.height = 5;
    good.patternSeed = 7;
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    int jobs = 0;
    for (const MalformedPage& bad : MalformedTiffPages()) {
        SCOPED_TRACE(bad.name);
        // One bad and one good page for each kind of transfer.
        Disable();
        WriteJob({bad.file, MakeBitmap(good), bad.file, MakeBitmap(good)});
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ++jobs;
        ASSERT_TRUE(PumpUntil(ds, [&] { return CountNotifications(dsm, MSG_XFERREADY) == jobs; }));

        TW_PENDINGXFERS pending;
        HGLOBAL dib = nullptr;
        EXPECT_EQ(NativeXfer(&dib), TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
        EXPECT_EQ(dib, nullptr);
        ASSERT_TRUE(InStateXferReady());
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
        ASSERT_EQ(pending.Count, 1);

        ASSERT_EQ(NativeXfer(&dib), TWRC_XFERDONE);
        const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
        ASSERT_NE(block, nullptr);
        Bytes pixels = BitmapPixels(good);
        EXPECT_EQ(Bytes(block + 40, block + 40 + pixels.size()), pixels);
        GlobalUnlock(dib);
        GlobalFree(dib);
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
        ASSERT_EQ(pending.Count, 1);

        Bytes buffer(4096);
        TW_IMAGEMEMXFER xfer = {};
        EXPECT_EQ(MemXfer(&xfer, buffer.data(), static_cast<TW_UINT32>(buffer.size())),
                  TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
        ASSERT_TRUE(InStateXferReady());
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
        ASSERT_EQ(pending.Count, 1);

        // The whole page fits one strip.
        TW_INT16 pixelType = -1;
        ASSERT_TRUE(InStateXferReady(&pixelType));
        ASSERT_EQ(MemXfer(&xfer, buffer.data(), static_cast<TW_UINT32>(buffer.size())),
                  TWRC_XFERDONE);
        Bytes rows = ExpectedStripRows(good, pixelType, 0);
        ASSERT_EQ(xfer.BytesWritten, rows.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + rows.size()), rows);
        ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0);
    }
}

TEST_F(XferJobTest, MemoryTransferAfterANativeOneAndBadArguments)
{
    BitmapShape page;
    WriteBitmapJob({page, page});
    StartJob();

    BYTE buffer[256];
    TW_IMAGEMEMXFER xfer;
    memset(&xfer, 0xAB, sizeof(xfer));
    EXPECT_EQ(MemXfer(&xfer, nullptr, sizeof(buffer)), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
    TW_IMAGEMEMXFER copy = xfer;
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GETCURRENT, &xfer), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);
    EXPECT_EQ(memcmp(&xfer, &copy, sizeof(xfer)), 0);
    EXPECT_TRUE(FileExists(PageFile(1)));   // nothing was prepared on the way
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
    HGLOBAL dib = nullptr;
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GETCURRENT, &dib), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_BADPROTOCOL);

    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    EXPECT_EQ(NativeXfer(&dib), TWRC_FAILURE);   // state 700
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    // The page went to the application: no rows are left to copy.
    EXPECT_EQ(MemXfer(&xfer, buffer, sizeof(buffer)), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_OPERATIONERROR);
    EXPECT_EQ(EngineLogCount("XferFailedMessage"), 1);

    TW_PENDINGXFERS pending;
    ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    // State 600: the second page is skipped, and the job is over.
    EXPECT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
}

// MSG_ENDXFER in each state and after the end of a job: what it answers and
// whether the engine is asked for a page.
TEST_F(XferJobTest, EndXferAnswersByStateAndAsksOnlyWhenAPageIsOwed)
{
    struct Step {
        const char* name;
        TW_UINT16 result;
        TW_UINT16 count;
        int pageRequests;   // NextPageRequest in the engine's log afterwards
    };
    auto endXfer = [&](const Step& step) {
        SCOPED_TRACE(step.name);
        TW_PENDINGXFERS pending;
        DWORD start = GetTickCount();
        EXPECT_EQ(Pending(MSG_ENDXFER, &pending), step.result);
        EXPECT_EQ(ReadConditionCode(ds),
                  step.result == TWRC_SUCCESS ? TWCC_SUCCESS : TWCC_SEQERROR);
        EXPECT_EQ(pending.Count, step.count);
        EXPECT_EQ(EngineLogCount("NextPageRequest"), step.pageRequests);
        if (step.pageRequests == 0 || step.count == 0) {
            EXPECT_LT(GetTickCount() - start, 400u) << "waited";
        }
    };
    endXfer({"state 300", TWRC_FAILURE, 0xFFFF, 0});
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    endXfer({"state 400", TWRC_FAILURE, 0xFFFF, 0});
    WriteJobFile("[Job]\r\nStartAtOnce=0\r\nPages=3\r\n");
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    endXfer({"state 500", TWRC_FAILURE, 0xFFFF, 0});
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    BitmapShape page;
    WriteBitmapJob({page, page, page});
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntil(ds, [&] { return CountNotifications(dsm, MSG_XFERREADY) == 1; }));
    // Page 1 skipped, page 2 transferred, page 3 skipped: the job is over.
    endXfer({"state 600, page 1 skipped", TWRC_SUCCESS, 1, 1});
    EXPECT_TRUE(InStateXferReady());
    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    endXfer({"state 700", TWRC_SUCCESS, 1, 2});
    endXfer({"state 600, last page skipped", TWRC_SUCCESS, 0, 3});
    EXPECT_EQ(JobLog(), WholeJobLog(3));
    // After Count 0: Count 0 at once, and the engine is told nothing more.
    endXfer({"after the end of the job", TWRC_SUCCESS, 0, 3});
    TW_PENDINGXFERS pending;
    EXPECT_EQ(Pending(MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    endXfer({"again after the end", TWRC_SUCCESS, 0, 3});
    EXPECT_EQ(JobLog(), WholeJobLog(3));
}

TEST_F(XferJobTest, AClosedEngineEndsTheJobInsteadOfAWaitForever)
{
    BitmapShape page;
    WriteBitmapJob({page, page, page}, "CloseAfterPage=1\r\n");
    StartJob();
    ASSERT_TRUE(PumpUntil(ds, [&] { return CountNotifications(dsm, MSG_CLOSEDSREQ) == 1; }));

    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    TW_PENDINGXFERS pending;
    DWORD start = GetTickCount();
    ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(pending.Count, 0);
}

// The engine delivers page 2 and closes its dialog at once: page 2 is still
// offered and transferred, and only then does the job end.
TEST_F(XferJobTest, APageSentJustBeforeTheEngineClosesIsNotLost)
{
    BitmapShape page;
    WriteBitmapJob({page, page, page}, "CloseAfterPage=2\r\n");
    StartJob();

    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    TW_PENDINGXFERS pending;
    ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    DWORD start = GetTickCount();
    ASSERT_EQ(Pending(MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(pending.Count, 0);
}

TEST_F(XferJobTest, ImageTripletsAreServedThroughTheEntryPoint)
{
    TW_IMAGELAYOUT layout = {};
    ASSERT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(layout.PageNumber, 88u);
    TW_CIECOLOR cie = {};
    ASSERT_EQ(CallSource(ds, DG_IMAGE, DAT_CIECOLOR, MSG_GET, &cie), TWRC_SUCCESS);
    EXPECT_EQ(cie.WhitePoint.X.Whole, 4);
    for (TW_UINT16 dat : {DAT_GRAYRESPONSE, DAT_RGBRESPONSE, DAT_JPEGCOMPRESSION})
        EXPECT_EQ(CallSource(ds, DG_IMAGE, dat, MSG_RESET, &cie), TWRC_SUCCESS) << dat;

    WriteBitmapJob(MixedPages());
    StartJob();
    TW_PALETTE8 palette = {};
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    ASSERT_EQ(NativeXferDiscarded(), TWRC_XFERDONE);
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
    EXPECT_EQ(CallSource(ds, DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_FAILURE);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SEQERROR);
}

} // namespace
