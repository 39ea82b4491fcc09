// Pages arriving from the simulated UI engine: announcing a job, ending it,
// and the engine's dialog closed by the user.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "support/engine_fixture.h"
#include "support/settings_fixture.h"

namespace {

// Pages of different widths, so each transfer shows which page it carried.
const char threePageJob[] =
    "[Job]\r\nStartAtOnce=1\r\nPages=3\r\n"
    "[Page1]\r\nWidth=40\r\nHeight=30\r\nDpi=150\r\nPixelType=gray\r\n"
    "[Page2]\r\nWidth=48\r\nHeight=30\r\nDpi=200\r\nPixelType=rgb\r\n"
    "[Page3]\r\nWidth=56\r\nHeight=30\r\nDpi=300\r\nPixelType=bw\r\n";

class EnginePagesTest : public EngineSessionTest {
protected:
    bool PumpUntilNotified(TW_UINT16 MSG, int count)
    {
        return PumpUntil(ds, [&] { return CountNotifications(dsm, MSG) >= count; });
    }

    // DAT_IMAGENATIVEXFER; returns the width of the DIB handed over (0 on failure).
    LONG TransferNative()
    {
        TW_HANDLE dib = nullptr;
        if (CallSource(ds, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib) != TWRC_XFERDONE ||
            dib == nullptr)
            return 0;
        const BITMAPINFOHEADER* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        LONG width = header != nullptr ? header->biWidth : 0;
        GlobalUnlock(dib);
        GlobalFree(dib);
        return width;
    }

    int EndTransfer()
    {
        TW_PENDINGXFERS pending = {0xFFFF, 0};
        if (CallSource(ds, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
            return -1;
        return pending.Count;
    }

    // DAT_IMAGEINFO is served only in state 600.
    bool InXferReady()
    {
        TW_IMAGEINFO info = {};
        return CallSource(ds, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS;
    }
};

// An engine that delivers its first page before fnOpenUI returns: the page
// is announced and transferred like any other, and the job goes on.
TEST_F(EnginePagesTest, FirstPageSentInsideTheOpenIsAnnouncedAndDelivered)
{
    WriteJobFile("[Job]\r\nFirstPageDuringOpen=1\r\nPages=2\r\n"
                 "[Page1]\r\nWidth=40\r\nHeight=30\r\n[Page2]\r\nWidth=48\r\nHeight=30\r\n");
    ProbeStateAtXferReady(dsm, &ds);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 1);
    EXPECT_TRUE(InXferReady());
    EXPECT_EQ(TransferNative(), 40);
    EXPECT_EQ(EndTransfer(), 1);
    EXPECT_EQ(TransferNative(), 48);
    EXPECT_EQ(EndTransfer(), 0);
}

TEST_F(EnginePagesTest, ThreePageJobIsAnnouncedOnceAndWalkedToTheEnd)
{
    WriteJobFile(threePageJob);
    ProbeStateAtXferReady(dsm, &ds);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    // The application was told while the source was already in state 600.
    ASSERT_EQ(XferReadyProbes().size(), 1u);
    EXPECT_EQ(XferReadyProbes()[0], TWRC_SUCCESS);
    std::vector<DsmCall> ready = Notifications(dsm, MSG_XFERREADY);
    EXPECT_EQ(ready[0].origin.Id, ds.source.Id);
    EXPECT_EQ(ready[0].destination.Id, ds.app.Id);
    EXPECT_EQ(ready[0].data, nullptr);

    const LONG widths[] = {40, 48, 56};
    const int counts[] = {1, 1, 0};
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(TransferNative(), widths[page]) << page;
        EXPECT_EQ(EndTransfer(), counts[page]) << page;
    }
    PumpFor(ds, 100);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 1);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0);

    std::vector<std::string> expected = {
        "fnOpenUI 0",      "Scan",           "PageArrived 1 0", "NextPageRequest",
        "PageArrived 2 0", "NextPageRequest", "PageArrived 3 0", "NextPageRequest",
        "PageArrived 4 1", "JobDoneMessage",
    };
    EXPECT_EQ(ReadEngineLog(), expected);

    // The disable asks nothing: the application is the one closing.
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 0);
    EXPECT_EQ(CloseSource(ds), TWRC_SUCCESS);
    EXPECT_EQ(ReadEngineLog().back(), "IDOK");
}

TEST_F(EnginePagesTest, PagesAskedForByTheEngineAloneAreAnnouncedOnce)
{
    WriteJobFile(threePageJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    for (int request = 0; request < 3; ++request) {
        SendNextPageRequest();
        PumpFor(ds, 50);
    }
    EXPECT_TRUE(EngineLogHas("PageArrived 4 1"));
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 1);
    EXPECT_TRUE(InXferReady());
    // Every page file was written before it was announced.
    for (int page = 1; page <= 3; ++page) {
        std::string path = EnginePageFolder() + std::to_string(page);
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << page;
    }
}

TEST_F(EnginePagesTest, JobEndingBeforeAnyPageClosesTheDialogUnannounced)
{
    WriteJobFile("[Job]\r\nStartAtOnce=1\r\nPages=0\r\n");
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(TRUE), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntil(ds, [] { return EngineLogHas("IDOK"); }));
    PumpFor(ds, 100);
    std::vector<std::string> expected = {"fnOpenUI 1", "Scan", "PageArrived 1 1",
                                         "JobDoneMessage", "IDOK"};
    EXPECT_EQ(ReadEngineLog(), expected);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 0);
    EXPECT_EQ(FindEngineDialog(), nullptr);
    EXPECT_FALSE(InXferReady());
}

TEST_F(EnginePagesTest, NextJobIsAnnouncedAgain)
{
    WriteJobFile("[Job]\r\nStartAtOnce=1\r\nPages=1\r\n[Page1]\r\nWidth=20\r\n");
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    EXPECT_EQ(TransferNative(), 20);
    EXPECT_EQ(EndTransfer(), 0);

    WriteJobFile("[Job]\r\nPages=1\r\n[Page1]\r\nWidth=24\r\n");
    PostMessageA(FindEngineDialog(), EngineScanMessage, 0, 0);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 2));
    EXPECT_EQ(TransferNative(), 24);
    EXPECT_EQ(EndTransfer(), 0);
    EXPECT_EQ(CountNotifications(dsm, MSG_XFERREADY), 2);
}

TEST_F(EnginePagesTest, JobCutShortByADisableIsFollowedByAnAnnouncedJob)
{
    WriteJobFile(threePageJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
    ASSERT_EQ(Disable(), TWRC_SUCCESS);   // in state 600, the job unfinished
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 2));
    EXPECT_TRUE(InXferReady());
    EXPECT_EQ(TransferNative(), 40);
}

// The page files the engine writes, as the source reads them: bitmap files
// of each depth, and the TIFF-wrapped JPEG of scanner types 1 and 2.
TEST_F(EnginePagesTest, EnginePagesArriveWithTheirImageValues)
{
    struct Case {
        int type;
        const char* invertLine;
        const char* job;
        TW_INT16 pixelType;
        TW_INT16 bitsPerPixel;
        bool jfif;            // the page file was rewritten as JFIF
        bool transferable;    // a bitmap file the native transfer reads
    };
    const Case cases[] = {
        {4, "", "TiffJpeg=0\r\n[Page1]\r\nPixelType=bw\r\n", TWPT_BW, 1, false, true},
        {4, "", "TiffJpeg=0\r\n[Page1]\r\nPixelType=gray\r\n", TWPT_GRAY, 8, false, true},
        {4, "", "TiffJpeg=0\r\n[Page1]\r\nPixelType=rgb\r\n", TWPT_RGB, 24, false, true},
        {1, "", "TiffJpeg=1\r\n[Page1]\r\nPixelType=rgb\r\n", TWPT_RGB, 24, true, false},
        {2, "Invert=1", "TiffJpeg=1\r\n[Page1]\r\nPixelType=rgb\r\n", TWPT_RGB, 24, false,
         true},
    };
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        WriteStandardSettings(c.type, "QL Test Scanner", c.invertLine);
        WriteJobFile(std::string("[Job]\r\nStartAtOnce=1\r\nPages=1\r\n") + c.job +
                     "Width=40\r\nHeight=30\r\nDpi=200\r\n");
        dsm.reset();
        ASSERT_EQ(Enable(), TWRC_SUCCESS);
        ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1));
        TW_IMAGEINFO info = {};
        ASSERT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.ImageWidth, 40);
        EXPECT_EQ(info.ImageLength, 30);
        // A bitmap file holds pixels per metre, which GDI+ reads back as
        // 199.9996 dpi: it is reported at its whole value.
        EXPECT_EQ(info.XResolution.Whole, 200);
        EXPECT_EQ(info.XResolution.Frac, 0);
        EXPECT_EQ(info.YResolution.Whole, 200);
        EXPECT_EQ(info.YResolution.Frac, 0);
        EXPECT_EQ(info.PixelType, c.pixelType);
        EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);

        unsigned char start[11] = {};
        FILE* page = fopen((EnginePageFolder() + "1").c_str(), "rb");
        ASSERT_NE(page, nullptr);
        size_t length = fread(start, 1, sizeof(start), page);
        fclose(page);
        ASSERT_EQ(length, sizeof(start));
        bool jfif = start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF &&
                    start[3] == 0xE0 && memcmp(start + 6, "JFIF", 4) == 0;
        EXPECT_EQ(jfif, c.jfif);
        EXPECT_EQ(!jfif && start[0] == 'B' && start[1] == 'M', c.transferable);
        if (c.transferable) {
            EXPECT_EQ(TransferNative(), 40);
        }
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        CleanPageFolder();
    }
}

// However the user closes the engine's dialog, the application is asked to
// close the source, by the source to the application, and the state stays.
TEST_F(EnginePagesTest, ClosedEngineDialogAsksTheApplicationToCloseTheSource)
{
    struct Case {
        const char* name;
        const char* job;
        void (*close)(HWND dialog);
    };
    const Case cases[] = {
        {"closed by the engine after page 1",
         "[Job]\r\nStartAtOnce=1\r\nPages=3\r\nCloseAfterPage=1\r\n", [](HWND) {}},
        {"WM_CLOSE", "[Job]\r\nStartAtOnce=1\r\nPages=3\r\n",
         [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }},
        {"Close button", "[Job]\r\nStartAtOnce=1\r\nPages=3\r\n",
         [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }},
    };
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    for (const Case& c : cases) {
        WriteJobFile(c.job);
        dsm.reset();
        ASSERT_EQ(Enable(), TWRC_SUCCESS) << c.name;
        ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 1)) << c.name;
        c.close(FindEngineDialog());
        ASSERT_TRUE(PumpUntilNotified(MSG_CLOSEDSREQ, 1)) << c.name;
        std::vector<DsmCall> requests = Notifications(dsm, MSG_CLOSEDSREQ);
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].origin.Id, ds.source.Id) << c.name;
        EXPECT_STREQ(requests[0].origin.ProductName, ds.source.ProductName) << c.name;
        EXPECT_EQ(requests[0].destination.Id, ds.app.Id) << c.name;
        EXPECT_STREQ(requests[0].destination.ProductName, ds.app.ProductName) << c.name;
        EXPECT_TRUE(InXferReady()) << c.name;
        EXPECT_EQ(FindEngineDialog(), nullptr) << c.name;

        // The page already announced is still delivered; then the job is over.
        EXPECT_EQ(TransferNative(), 64) << c.name;
        EXPECT_EQ(EndTransfer(), 0) << c.name;
        EXPECT_EQ(Disable(), TWRC_SUCCESS) << c.name;
        EXPECT_EQ(CountNotifications(dsm, MSG_CLOSEDSREQ), 1) << c.name;
    }
    // The next enable forgets the closed dialog: its job runs to the end.
    WriteJobFile(threePageJob);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(PumpUntilNotified(MSG_XFERREADY, 2));
    const int counts[] = {1, 1, 0};
    for (int count : counts) {
        EXPECT_NE(TransferNative(), 0);
        EXPECT_EQ(EndTransfer(), count);
    }
}

// A source manager whose DSM_Entry cannot be found: the notification is
// dropped, the state moves all the same.
class EngineWithoutManagerTest : public EnginePagesTest {
public:
    EngineWithoutManagerTest() { loadFakeDsm = false; }
};

TEST_F(EngineWithoutManagerTest, FirstPageStillEntersXferReady)
{
    HMODULE manager = LoadLibraryA((ProgramFolder() + "nodsm\\TWAIN_32.DLL").c_str());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(GetModuleHandleA("TWAIN_32.DLL"), manager);
    ASSERT_EQ(GetProcAddress(manager, "DSM_Entry"), nullptr);

    WriteJobFile(threePageJob);
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    EXPECT_FALSE(InXferReady());
    ASSERT_TRUE(PumpUntil(ds, [] { return EngineLogHas("PageArrived 1 0"); }));
    PumpFor(ds, 100);
    EXPECT_TRUE(InXferReady());
    EXPECT_EQ(TransferNative(), 40);
    EXPECT_EQ(EndTransfer(), 1);
    // A closed dialog is not reported to anyone, and nothing breaks.
    PostMessageA(FindEngineDialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil(ds, [] { return EngineLogHas("EngineClosedMessage"); }));
    PumpFor(ds, 100);
    EXPECT_TRUE(InXferReady());
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    FreeLibrary(manager);
}

} // namespace
