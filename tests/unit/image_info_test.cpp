// DAT_IMAGEINFO from the current image values, and the fixed DAT_IMAGELAYOUT.
#include <gtest/gtest.h>

#include <string.h>

#include "caps/cap_table.h"
#include "caps/image_values.h"
#include "core/source_context.h"
#include "support/image_handler_call.h"
#include "xfer/image_info.h"

namespace {

// Sends image-information and image-layout messages through CallImageHandler and checks the
// structures that come back. Image information follows shared values, namely the pixel type,
// resolutions, bit depth and the size in sourceContext, so tests set these and the state before
// asking. The layout is constant and ignores both state and earlier sets. Structures are filled
// with 0xAB before most gets, so a field the handler skipped, or wrote when it should not have, is
// visible.
class ImageInfoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        sourceContext.state = StateClosed;
        SetCurrentPixelType(TWPT_BW);
    }
    TW_IMAGEINFO Get()
    {
        TW_IMAGEINFO info;
        // The same fill before each call lets whole structures be compared with memcmp, since
        // bytes the handler does not write are then equal too.
        memset(&info, 0xAB, sizeof(info));
        EXPECT_EQ(CallImageHandler(ImageInfoMsg, MSG_GET, &info), TWRC_SUCCESS);
        return info;
    }
};

TEST_F(ImageInfoTest, DescribesThePageByPixelType)
{
    *CurrentBwBitDepthValue() = 1;
    const struct {
        TW_UINT16 pixelType;
        float x, y;
        TW_INT16 bitsPerPixel, samples;
        // All eight entries are checked, so the unused ones must be written as zero. RGB fills
        // four entries with 8 although it reports three samples.
        TW_INT16 bitsPerSample[8];
    } cases[] = {
        {TWPT_RGB, 300.0f, 300.0f, 24, 3, {8, 8, 8, 8, 0, 0, 0, 0}},
        {TWPT_BW, 200.0f, 100.0f, 1, 1, {1, 0, 0, 0, 0, 0, 0, 0}},
        {TWPT_GRAY, 150.5f, 75.25f, 8, 1, {8, 0, 0, 0, 0, 0, 0, 0}},
        {TWPT_PALETTE, 0.0f, 0.0f, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    sourceContext.state = StateXferReady;
    sourceContext.imageWidth = 600;
    sourceContext.imageLength = 800;
    for (const auto& c : cases) {
        SetCurrentPixelType(c.pixelType);
        SetCurrentXResolution(c.x);
        SetCurrentYResolution(c.y);
        TW_IMAGEINFO info = Get();
        EXPECT_EQ(info.XResolution.Whole, static_cast<TW_INT16>(c.x)) << c.pixelType;
        // The fraction is scaled to 65536ths: 150.5 gives 0.5 * 65536 = 32768, and 75.25 gives
        // 16384. The resolutions used here are exact in a float, so the cast loses nothing.
        EXPECT_EQ(info.XResolution.Frac, static_cast<TW_UINT16>((c.x - int(c.x)) * 65536));
        EXPECT_EQ(info.YResolution.Whole, static_cast<TW_INT16>(c.y)) << c.pixelType;
        EXPECT_EQ(info.YResolution.Frac, static_cast<TW_UINT16>((c.y - int(c.y)) * 65536));
        EXPECT_EQ(info.ImageWidth, 600);
        EXPECT_EQ(info.ImageLength, 800);
        EXPECT_EQ(info.PixelType, static_cast<TW_INT16>(c.pixelType));
        EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel) << c.pixelType;
        EXPECT_EQ(info.SamplesPerPixel, c.samples) << c.pixelType;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(info.BitsPerSample[i], c.bitsPerSample[i]) << c.pixelType << " " << i;
        EXPECT_EQ(info.Planar, FALSE);
        EXPECT_EQ(info.Compression, TWCP_NONE);
    }
}

// The depth for black and white is read from the current value, not assumed to be 1. TearDown does
// not restore that value, so the test sets it back to 1 itself.
TEST_F(ImageInfoTest, FollowsTheBwBitDepthAnApplicationSet)
{
    sourceContext.state = StateXferReady;
    SetCurrentPixelType(TWPT_BW);
    *CurrentBwBitDepthValue() = 8;
    TW_IMAGEINFO info = Get();
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.SamplesPerPixel, 1);
    EXPECT_EQ(info.BitsPerSample[0], 8);
    *CurrentBwBitDepthValue() = 1;
}

TEST_F(ImageInfoTest, AnswersOnlyInStateSixHundred)
{
    for (TW_INT32 state : {StateClosed, StateOpen, StateEnabled, StateTransferring}) {
        sourceContext.state = state;
        // MSG_SET succeeds in StateXferReady, so its failure here shows that the state is checked
        // for sets as well as gets.
        for (TW_UINT16 msg : {MSG_GET, MSG_SET}) {
            TW_IMAGEINFO info;
            memset(&info, 0xAB, sizeof(info));
            EXPECT_EQ(CallImageHandler(ImageInfoMsg, msg, &info), TWRC_FAILURE) << state;
            EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR) << state;
            // The cast makes the untouched pattern a negative 32-bit number, matching the signed
            // field.
            EXPECT_EQ(info.ImageWidth, static_cast<TW_INT32>(0xABABABAB));
        }
    }
}

TEST_F(ImageInfoTest, SetIsAcceptedAndChangesNothing)
{
    sourceContext.state = StateXferReady;
    SetCurrentPixelType(TWPT_GRAY);
    sourceContext.imageWidth = 10;
    TW_IMAGEINFO before = Get();
    TW_IMAGEINFO other = {};
    // Width and pixel type both differ from the current 10 and TWPT_GRAY, so a set that stored
    // either would change the second get.
    other.ImageWidth = 999;
    other.PixelType = TWPT_RGB;
    EXPECT_EQ(CallImageHandler(ImageInfoMsg, MSG_SET, &other), TWRC_SUCCESS);
    TW_IMAGEINFO after = Get();
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
}

TEST_F(ImageInfoTest, RefusesOtherMessagesAndANullPointer)
{
    // With the state right, the two condition codes tell a message that is not supported from a
    // missing structure.
    sourceContext.state = StateXferReady;
    TW_IMAGEINFO info = {};
    EXPECT_EQ(CallImageHandler(ImageInfoMsg, MSG_GETCURRENT, &info), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_BADPROTOCOL);
    EXPECT_EQ(CallImageHandler(ImageInfoMsg, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_BADVALUE);
}

TEST(ImageLayoutTest, AnswersTheFixedLayoutInAnyState)
{
    for (TW_INT32 state : {StateClosed, StateOpen, StateXferReady, StateTransferring}) {
        sourceContext.state = state;
        for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT}) {
            TW_IMAGELAYOUT layout;
            memset(&layout, 0xAB, sizeof(layout));
            ASSERT_EQ(CallImageHandler(ImageLayoutMsg, msg, &layout), TWRC_SUCCESS)
                << state << " " << msg;
            for (const TW_FIX32& edge : {layout.Frame.Left, layout.Frame.Top, layout.Frame.Right,
                                         layout.Frame.Bottom}) {
                // Frac is in 65536ths, so each edge is 22 + 33 / 65536, about 22.0005, and not
                // 22.33. With all four edges equal, the frame has no width or height.
                EXPECT_EQ(edge.Whole, 22);
                EXPECT_EQ(edge.Frac, 33);
            }
            EXPECT_EQ(layout.DocumentNumber, 4u);
            EXPECT_EQ(layout.PageNumber, 88u);
            EXPECT_EQ(layout.FrameNumber, 1u);
        }
    }
    sourceContext.state = StateClosed;
}

TEST(ImageLayoutTest, SetAndResetLeaveTheAnswerAndTheirDataAlone)
{
    TW_IMAGELAYOUT set = {};
    set.Frame.Right.Whole = 8;
    set.PageNumber = 3;
    // The copy shows that the handler leaves the caller's structure alone.
    TW_IMAGELAYOUT copy = set;
    EXPECT_EQ(CallImageHandler(ImageLayoutMsg, MSG_SET, &set), TWRC_SUCCESS);
    EXPECT_EQ(memcmp(&set, &copy, sizeof(set)), 0);
    EXPECT_EQ(CallImageHandler(ImageLayoutMsg, MSG_RESET, &set), TWRC_SUCCESS);
    EXPECT_EQ(memcmp(&set, &copy, sizeof(set)), 0);
    // After the set and the reset, a get still answers 22 and 88, not the 8 and 3 that were sent.
    TW_IMAGELAYOUT layout = {};
    ASSERT_EQ(CallImageHandler(ImageLayoutMsg, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(layout.Frame.Right.Whole, 22);
    EXPECT_EQ(layout.PageNumber, 88u);
}

TEST(ImageLayoutTest, RefusesEnumerationMessages)
{
    TW_IMAGELAYOUT layout = {};
    for (TW_UINT16 msg : {MSG_GETFIRST, MSG_GETNEXT, MSG_ENDXFER}) {
        EXPECT_EQ(CallImageHandler(ImageLayoutMsg, msg, &layout), TWRC_FAILURE) << msg;
        EXPECT_EQ(sourceContext.conditionCode, TWCC_BADPROTOCOL);
    }
    // The refused calls must not fill in the layout either; a written one would have page 88.
    EXPECT_EQ(layout.PageNumber, 0u);
}

} // namespace
