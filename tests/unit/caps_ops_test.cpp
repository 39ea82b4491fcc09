// DAT_CAPABILITY against the current image values that pages set: the
// bit-depth record follows the pixel type, resolutions show in the answers.
#include <gtest/gtest.h>

#include "caps/cap_ops.h"
#include "caps/cap_table.h"
#include "caps/image_values.h"
#include "core/source_context.h"
#include "support/cap_bytes.h"

namespace {

class CapsOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        sourceContext.scannerType = 4;
        sourceContext.appIdentity.ProtocolMajor = 2;
        sourceContext.appIdentity.ProtocolMinor = 0;
        BuildCaps();
    }
    void TearDown() override { FreeCaps(); }

    TW_UINT16 Ask(TW_UINT16 MSG, TW_CAPABILITY* capability)
    {
        TripletCall call = {&sourceContext.appIdentity, DG_CONTROL, DAT_CAPABILITY, MSG, capability};
        return CapabilityMsg(&call);
    }

    // The answer's bytes; empty when the request failed.
    std::string Answer(TW_UINT16 MSG, TW_UINT16 cap)
    {
        TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
        if (Ask(MSG, &capability) != TWRC_SUCCESS)
            return std::string();
        return TakeContainer(&capability).bytes;
    }

    void ExpectUnsupported(TW_UINT16 cap)
    {
        for (TW_UINT16 MSG : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET, MSG_QUERYSUPPORT}) {
            TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
            EXPECT_EQ(Ask(MSG, &capability), TWRC_FAILURE) << MSG;
            EXPECT_EQ(sourceContext.conditionCode, TWCC_CAPUNSUPPORTED) << MSG;
            EXPECT_EQ(capability.hContainer, nullptr) << MSG;
        }
    }
};

TEST_F(CapsOps, BitDepthIsServedOnlyWhileThePixelTypeIsBlackAndWhite)
{
    for (TW_UINT16 pixelType : {TWPT_RGB, TWPT_GRAY, TWPT_PALETTE}) {
        SetCurrentPixelType(pixelType);
        SCOPED_TRACE(pixelType);
        ExpectUnsupported(ICAP_BITDEPTH);
    }
    SetCurrentPixelType(TWPT_BW);
    std::string get = Answer(MSG_GET, ICAP_BITDEPTH);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_SUCCESS);
    EXPECT_EQ(get.substr(0, 16), Half(TWTY_UINT16) + Word(1) + Word(0) + Word(0) + Half(1));
}

TEST_F(CapsOps, ColourPageShowsAsACurrentPixelTypeOutsideTheList)
{
    SetCurrentPixelType(TWPT_RGB);
    EXPECT_EQ(Answer(MSG_GETCURRENT, ICAP_PIXELTYPE).substr(0, 6), Half(TWTY_UINT16) + Word(TWPT_RGB));
    std::string get = Answer(MSG_GET, ICAP_PIXELTYPE);
    EXPECT_EQ(WordAt(get, 2), 1u);   // NumItems
    EXPECT_EQ(WordAt(get, 6), 1u);   // CurrentIndex, one past the list
    EXPECT_EQ(WordAt(get, 10), 0u);  // DefaultIndex

    // Setting the one allowed pixel type brings the bit depth back.
    TW_CAPABILITY set = {ICAP_PIXELTYPE, TWON_ONEVALUE, MakeOneValue(TWTY_UINT16, Word(TWPT_BW))};
    EXPECT_EQ(Ask(MSG_SET, &set), TWRC_SUCCESS);
    GlobalFree(set.hContainer);
    EXPECT_EQ(GetCurrentPixelType(), TWPT_BW);
    EXPECT_FALSE(Answer(MSG_GET, ICAP_BITDEPTH).empty());
}

TEST_F(CapsOps, PageResolutionShowsInBothResolutionCapabilities)
{
    SetCurrentXResolution(96.0f);
    EXPECT_EQ(Answer(MSG_GETCURRENT, ICAP_YRESOLUTION).substr(0, 6), Half(TWTY_FIX32) + Word(Fix(96)));
    std::string get = Answer(MSG_GET, ICAP_XRESOLUTION);
    EXPECT_EQ(WordAt(get, 2), 4u);
    EXPECT_EQ(WordAt(get, 6), 4u);   // 96 is not listed
    EXPECT_EQ(WordAt(get, 10), 1u);
}

TEST_F(CapsOps, VerticalPageResolutionChangesNoAnswerAndResetKeepsIt)
{
    const std::string before = Answer(MSG_GET, ICAP_YRESOLUTION);
    SetCurrentYResolution(200.0f);
    EXPECT_EQ(GetCurrentYResolution(), 200.0f);
    EXPECT_EQ(Answer(MSG_GET, ICAP_YRESOLUTION).substr(0, 30), before.substr(0, 30));

    SetCurrentXResolution(96.0f);
    EXPECT_FALSE(Answer(MSG_RESET, ICAP_XRESOLUTION).empty());
    EXPECT_EQ(GetCurrentXResolution(), 300.0f);
    EXPECT_EQ(GetCurrentYResolution(), 200.0f);
}

TEST_F(CapsOps, EveryCallWritesTheConditionCode)
{
    sourceContext.conditionCode = TWCC_SEQERROR;
    EXPECT_FALSE(Answer(MSG_QUERYSUPPORT, ICAP_XRESOLUTION).empty());
    EXPECT_EQ(sourceContext.conditionCode, TWCC_SUCCESS);
    sourceContext.conditionCode = TWCC_SUCCESS;
    EXPECT_TRUE(Answer(MSG_SET, CAP_SUPPORTEDCAPS).empty());
    EXPECT_EQ(sourceContext.conditionCode, TWCC_CAPBADOPERATION);
}

TEST(CapsImageValues, BitDepthsBelongToTheirPixelTypes)
{
    struct Case {
        TW_UINT16 pixelType;
        TW_UINT16 bitDepth;
    };
    const Case cases[] = {{TWPT_BW, 1}, {TWPT_GRAY, 8}, {TWPT_RGB, 24}, {TWPT_PALETTE, 0}, {0xFFFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBitDepthForPixelType(c.pixelType), c.bitDepth) << c.pixelType;
    EXPECT_EQ(GetCurrentXResolution(), 300.0f);
    EXPECT_EQ(GetCurrentYResolution(), 300.0f);
    EXPECT_EQ(GetCurrentPixelType(), TWPT_BW);
}

} // namespace
