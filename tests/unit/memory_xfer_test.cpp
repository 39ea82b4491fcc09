// Buffered memory transfer: the thread's messages are dispatched before every
// strip, so the message window and the application's windows keep running
// while the strips go out.
#include <gtest/gtest.h>

#include <string>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "pages/page_files.h"
#include "support/counting_window.h"
#include "support/image_fixtures.h"
#include "support/image_handler_call.h"
#include "xfer/memory_xfer.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

namespace {

// Sends a small page through the buffered memory transfer, one row a call, and checks that a
// message posted before each call has been dispatched when the call returns. The page file, the
// pixel type, arrivedPageIndex and the ready state are all set before the first strip. PageName
// supplies the same paths for writing the page and for removing the files afterwards.
std::string PageName(PageFileKind kind, int page)
{
    char name[MAX_PATH];
    FormatPageName(kind, page, name);
    return name;
}

class MemoryXferPumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateCountingWindow();
        ASSERT_NE(window, nullptr);
        char folder[MAX_PATH];
        ASSERT_TRUE(GetPageFolder(MAX_PATH, folder));
        // The result is ignored because the folder may already exist.
        CreateDirectoryA(folder, nullptr);
        dispatchedAppMessages = 0;
    }
    void TearDown() override
    {
        // The transfer ends before the deletes, since Windows can refuse to delete a file that is
        // still open.
        EndTransfer();
        RemoveEarlierTransferFile();
        DeleteFileA(PageName(PageFile, page).c_str());
        DeleteFileA(PageName(TransferFile, 0).c_str());
        DestroyWindow(window);
    }
    TW_UINT16 Strip()
    {
        TW_IMAGEMEMXFER xfer = {};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        // The buffer holds 4 pixels of 3 bytes, 12 bytes, already a multiple of four, so a row
        // needs no padding.
        xfer.Memory.Length = sizeof(row);
        xfer.Memory.TheMem = row;
        return CallImageHandler(ImageMemXferMsg, MSG_GET, &xfer);
    }

    HWND window = nullptr;
    int page = 5;
    BYTE row[12];   // one row of the page a strip
};

TEST_F(MemoryXferPumpTest, MessagesAreDispatchedBeforeEveryStrip)
{
    BitmapShape bitmap;
    bitmap.width = 4;
    bitmap.height = 3;
    ASSERT_TRUE(WriteBytes(PageName(PageFile, page), MakeBitmap(bitmap)));
    SetCurrentPixelType(TWPT_RGB);
    sourceContext.arrivedPageIndex = page;
    sourceContext.state = StateXferReady;

    ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
    EXPECT_EQ(Strip(), TWRC_SUCCESS);
    EXPECT_EQ(dispatchedAppMessages, 1);
    // Three rows make three strips: the second returns TWRC_SUCCESS and the third TWRC_XFERDONE.
    // The count must equal the strip number each time, so a message held back until a later call
    // fails the test.
    for (int strip = 2; strip <= bitmap.height; ++strip) {
        ASSERT_TRUE(PostMessageA(window, WM_APP, 0, 0));
        EXPECT_EQ(Strip(), strip == bitmap.height ? TWRC_XFERDONE : TWRC_SUCCESS) << strip;
        EXPECT_EQ(dispatchedAppMessages, strip);
    }
    SetCurrentPixelType(TWPT_BW);
}

} // namespace
