// DAT_CAPABILITY against the current image values that pages set: the
// bit-depth record follows the pixel type, resolutions show in the answers.
#include <gtest/gtest.h>

#include "caps/cap_ops.h"
#include "caps/cap_table.h"
#include "caps/image_values.h"
#include "core/source_context.h"
#include "support/cap_bytes.h"

namespace {

// Sends capability requests through CapabilityMsg after setting the current image values as a
// scanned page would, and reads the answers as raw container bytes. SetUp prepares sourceContext
// and builds the table, which has to exist before a request is made; Ask wraps a record in a call,
// and Answer reduces the result to its bytes. The return code comes from the call, while the
// condition code is left in sourceContext and has to be read before the next request overwrites
// it.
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
        // The call carries the same application identity that SetUp gave protocol version 2.0.
        TripletCall call = {&sourceContext.appIdentity, DG_CONTROL, DAT_CAPABILITY, MSG, capability};
        return CapabilityMsg(&call);
    }

    // The answer's bytes; empty when the request failed.
    std::string Answer(TW_UINT16 MSG, TW_UINT16 cap)
    {
        TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
        // A failed request becomes an empty string, so the tests check for emptiness before they
        // read at fixed offsets.
        if (Ask(MSG, &capability) != TWRC_SUCCESS)
            return std::string();
        return TakeContainer(&capability).bytes;
    }

    void ExpectUnsupported(TW_UINT16 cap)
    {
        for (TW_UINT16 MSG : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET, MSG_QUERYSUPPORT}) {
            // A fresh record with a null handle for each message means that a handle found
            // afterwards was put there by the request.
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
    // 16 bytes are the type, the count, two indices and one 2-byte item: a list holding just the
    // depth 1, both current and default.
    EXPECT_EQ(get.substr(0, 16), Half(TWTY_UINT16) + Word(1) + Word(0) + Word(0) + Half(1));
}

// Enumeration layout: ItemType, NumItems, CurrentIndex, DefaultIndex, items.
const size_t numItemsAt = 2;
const size_t currentIndexAt = 6;
const size_t defaultIndexAt = 10;
const size_t itemListAt = 14;
// A one-value container has just its 2-byte type ahead of the item.
const size_t oneValueItemAt = 2;
// An array has no indices, so its items start right after the type and the count. The count sits
// at the same offset as in an enumeration.
const size_t arrayItemsAt = 6;

// The page values a page leaves behind, and what the answers must show.
struct HeldValueCase {
    const char* name;
    void (*page)();
    TW_UINT16 cap;
    // Counts the value a page left as well, when that value is not among the allowed ones.
    TW_UINT32 numItems;
    TW_UINT32 currentIndex;
    // Position among the allowed items, which a page does not move.
    TW_UINT32 defaultIndex;
    // Encoded as in the container, so its length also gives the item width.
    std::string currentItem;
};

// A value the record does not allow is listed after the allowed ones, so
// that an application reading ItemList[CurrentIndex] reads the value held.
TEST_F(CapsOps, EnumerationAnswersListTheValueAPageLeft)
{
    // Four resolutions are allowed. 150 is not one of them, so it is added as a fifth item at
    // index 4, while 600 is already at index 3 and the list stays at four. One pixel type is
    // allowed, so grey or colour makes two.
    const HeldValueCase cases[] = {
        {"grey page", [] { SetCurrentPixelType(TWPT_GRAY); }, ICAP_PIXELTYPE, 2, 1, 0, Half(TWPT_GRAY)},
        {"colour page", [] { SetCurrentPixelType(TWPT_RGB); }, ICAP_PIXELTYPE, 2, 1, 0, Half(TWPT_RGB)},
        {"black and white page", [] { SetCurrentPixelType(TWPT_BW); }, ICAP_PIXELTYPE, 1, 0, 0, Half(TWPT_BW)},
        {"150 dpi page", [] { SetCurrentXResolution(150.0f); }, ICAP_XRESOLUTION, 5, 4, 1, Word(Fix(150))},
        {"150 dpi page, Y", [] { SetCurrentXResolution(150.0f); }, ICAP_YRESOLUTION, 5, 4, 1, Word(Fix(150))},
        {"96 dpi page", [] { SetCurrentXResolution(96.0f); }, ICAP_XRESOLUTION, 5, 4, 1, Word(Fix(96))},
        {"600 dpi page", [] { SetCurrentXResolution(600.0f); }, ICAP_XRESOLUTION, 4, 3, 1, Word(Fix(600))},
        {"300 dpi page", [] { SetCurrentXResolution(300.0f); }, ICAP_XRESOLUTION, 4, 1, 1, Word(Fix(300))},
    };
    for (const HeldValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand so that each case starts from a newly built table. The framework's own
        // TearDown frees the last one.
        TearDown();
        SetUp();
        c.page();
        std::string get = Answer(MSG_GET, c.cap);
        ASSERT_FALSE(get.empty());
        size_t width = c.currentItem.size();
        // Header, items and one extra byte: 5 * 4 + 14 + 1 = 35 for the 150 dpi page.
        EXPECT_EQ(get.size(), c.numItems * width + itemListAt + 1);
        EXPECT_EQ(WordAt(get, numItemsAt), c.numItems);
        EXPECT_EQ(WordAt(get, currentIndexAt), c.currentIndex);
        EXPECT_EQ(WordAt(get, defaultIndexAt), c.defaultIndex);
        EXPECT_EQ(get.substr(itemListAt + c.currentIndex * width, width), c.currentItem);
        // The default index must still lead to the value that MSG_GETDEFAULT reports, even with an
        // item added to the list.
        std::string byDefault = Answer(MSG_GETDEFAULT, c.cap);
        EXPECT_EQ(get.substr(itemListAt + c.defaultIndex * width, width),
                  byDefault.substr(oneValueItemAt, width));
    }
}

// Every capability walked as Wine's conformance test walks it: each
// enumeration's indices name its current and default values, and MSG_SET
// takes back the current and the default value the source reported.
TEST_F(CapsOps, EveryCapabilityTakesBackWhatItReports)
{
    const struct {
        const char* name;
        void (*page)();
    } pages[] = {
        {"before any page", [] {}},
        {"grey page", [] { SetCurrentPixelType(TWPT_GRAY); }},
        {"colour page", [] { SetCurrentPixelType(TWPT_RGB); }},
        {"off-list resolution", [] { SetCurrentXResolution(150.0f); }},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        TearDown();
        SetUp();
        p.page();
        // The source's own list drives the loop, so a capability added to it is covered without
        // changing this test.
        std::string supported = Answer(MSG_GET, CAP_SUPPORTEDCAPS);
        ASSERT_FALSE(supported.empty());
        TW_UINT32 capCount = WordAt(supported, numItemsAt);
        int enumerations = 0;
        int sets = 0;
        for (TW_UINT32 i = 0; i < capCount; ++i) {
            TW_UINT16 cap = HalfAt(supported, arrayItemsAt + i * sizeof(TW_UINT16));
            SCOPED_TRACE(cap);
            TW_CAPABILITY get = {cap, TWON_DONTCARE16, nullptr};
            if (Ask(MSG_GET, &get) != TWRC_SUCCESS)
                continue;   // ICAP_BITDEPTH after a grey or colour page
            TW_UINT16 conType = get.ConType;
            std::string answer = TakeContainer(&get).bytes;
            // Current and default are both read before anything is set, so the values sent back
            // below are the ones first reported.
            std::string current = Answer(MSG_GETCURRENT, cap);
            std::string byDefault = Answer(MSG_GETDEFAULT, cap);
            ASSERT_FALSE(current.empty());
            ASSERT_FALSE(byDefault.empty());
            TW_UINT16 itemType = HalfAt(answer, 0);
            size_t width = ItemSize(itemType);
            if (conType == TWON_ENUMERATION) {
                ++enumerations;
                TW_UINT32 count = WordAt(answer, numItemsAt);
                TW_UINT32 currentIndex = WordAt(answer, currentIndexAt);
                TW_UINT32 defaultIndex = WordAt(answer, defaultIndexAt);
                // Stops the test here if an index is out of range, since the offsets below are
                // computed from it.
                ASSERT_LT(currentIndex, count);
                ASSERT_LT(defaultIndex, count);
                ASSERT_GE(answer.size(), itemListAt + count * width);
                EXPECT_EQ(answer.substr(itemListAt + currentIndex * width, width),
                          current.substr(oneValueItemAt, width));
                EXPECT_EQ(answer.substr(itemListAt + defaultIndex * width, width),
                          byDefault.substr(oneValueItemAt, width));
            }
            TW_CAPABILITY query = {cap, TWON_DONTCARE16, nullptr};
            ASSERT_EQ(Ask(MSG_QUERYSUPPORT, &query), TWRC_SUCCESS);
            TW_UINT32 ops = WordAt(TakeContainer(&query).bytes, oneValueItemAt);
            // Leaves out capabilities that do not offer MSG_SET, and answers too short to hold a
            // full 4-byte item after the type.
            if ((ops & TWQC_SET) == 0 || current.size() < oneValueItemAt + 4)
                continue;
            // The current value goes first and the default second, so a capability is left at its
            // default once its turn is over.
            for (const std::string* reported : {&current, &byDefault}) {
                ++sets;
                TW_CAPABILITY set = {cap, TWON_ONEVALUE,
                                     MakeOneValue(itemType, reported->substr(oneValueItemAt))};
                EXPECT_EQ(Ask(MSG_SET, &set), TWRC_SUCCESS)
                    << (reported == &current ? "current" : "default");
                EXPECT_EQ(sourceContext.conditionCode, TWCC_SUCCESS);
                // The container stays the application's after MSG_SET, so the test frees it
                // whatever the result was.
                GlobalFree(set.hContainer);
                // Taken, not just answered: the value set is the one held.
                EXPECT_EQ(Answer(MSG_GETCURRENT, cap).substr(oneValueItemAt, width),
                          reported->substr(oneValueItemAt, width))
                    << (reported == &current ? "current" : "default");
            }
        }
        // Lower bounds keep the loop from passing by skipping nearly everything. Each settable
        // capability adds two sets, so 40 takes at least 20 of them.
        EXPECT_GE(enumerations, 15);
        EXPECT_GE(sets, 40);
    }
}

TEST_F(CapsOps, SettingThePixelTypeAPageLeftKeepsIt)
{
    SetCurrentPixelType(TWPT_RGB);
    TW_CAPABILITY set = {ICAP_PIXELTYPE, TWON_ONEVALUE, MakeOneValue(TWTY_UINT16, Word(TWPT_RGB))};
    // Colour is not an allowed value, but it is the one held, and setting the held value again
    // succeeds.
    EXPECT_EQ(Ask(MSG_SET, &set), TWRC_SUCCESS);
    GlobalFree(set.hContainer);
    EXPECT_EQ(GetCurrentPixelType(), TWPT_RGB);
    // Another pixel type the source does not offer is still refused.
    set = {ICAP_PIXELTYPE, TWON_ONEVALUE, MakeOneValue(TWTY_UINT16, Word(TWPT_GRAY))};
    EXPECT_EQ(Ask(MSG_SET, &set), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_BADVALUE);
    GlobalFree(set.hContainer);
    // The refused request leaves the held value as it was.
    EXPECT_EQ(GetCurrentPixelType(), TWPT_RGB);

    // Setting the one allowed pixel type brings the bit depth back.
    set = {ICAP_PIXELTYPE, TWON_ONEVALUE, MakeOneValue(TWTY_UINT16, Word(TWPT_BW))};
    EXPECT_EQ(Ask(MSG_SET, &set), TWRC_SUCCESS);
    GlobalFree(set.hContainer);
    EXPECT_EQ(GetCurrentPixelType(), TWPT_BW);
    EXPECT_FALSE(Answer(MSG_GET, ICAP_BITDEPTH).empty());
}

TEST_F(CapsOps, PageResolutionShowsInBothResolutionCapabilities)
{
    SetCurrentXResolution(96.0f);
    // The page set the horizontal value and the vertical capability is asked, which works because
    // both records share one storage.
    EXPECT_EQ(Answer(MSG_GETCURRENT, ICAP_YRESOLUTION).substr(0, 6), Half(TWTY_FIX32) + Word(Fix(96)));
}

TEST_F(CapsOps, VerticalPageResolutionChangesNoAnswerAndResetKeepsIt)
{
    const std::string before = Answer(MSG_GET, ICAP_YRESOLUTION);
    // The vertical page resolution is a value of its own, apart from what ICAP_YRESOLUTION
    // reports.
    SetCurrentYResolution(200.0f);
    EXPECT_EQ(GetCurrentYResolution(), 200.0f);
    // 30 bytes are the 14-byte header and four 4-byte resolutions; the extra byte at the end is
    // left out.
    EXPECT_EQ(Answer(MSG_GET, ICAP_YRESOLUTION).substr(0, 30), before.substr(0, 30));

    SetCurrentXResolution(96.0f);
    EXPECT_FALSE(Answer(MSG_RESET, ICAP_XRESOLUTION).empty());
    // The reset takes the shared resolution back to its default of 300 and leaves the page's
    // vertical 200 alone.
    EXPECT_EQ(GetCurrentXResolution(), 300.0f);
    EXPECT_EQ(GetCurrentYResolution(), 200.0f);
}

TEST_F(CapsOps, EveryCallWritesTheConditionCode)
{
    // Starts from an error code so that a successful call has to overwrite it. The second half
    // starts from success for the opposite reason.
    sourceContext.conditionCode = TWCC_SEQERROR;
    EXPECT_FALSE(Answer(MSG_QUERYSUPPORT, ICAP_XRESOLUTION).empty());
    EXPECT_EQ(sourceContext.conditionCode, TWCC_SUCCESS);
    sourceContext.conditionCode = TWCC_SUCCESS;
    EXPECT_TRUE(Answer(MSG_SET, CAP_SUPPORTEDCAPS).empty());
    // The supported list cannot be set, and the code names the operation as the reason, not the
    // null container.
    EXPECT_EQ(sourceContext.conditionCode, TWCC_CAPBADOPERATION);
}

TEST(CapsImageValues, BitDepthsBelongToTheirPixelTypes)
{
    struct Case {
        TW_UINT16 pixelType;
        TW_UINT16 bitDepth;
    };
    // Palette and an unknown pixel type both give 0, meaning no depth belongs to them.
    const Case cases[] = {{TWPT_BW, 1}, {TWPT_GRAY, 8}, {TWPT_RGB, 24}, {TWPT_PALETTE, 0}, {0xFFFF, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBitDepthForPixelType(c.pixelType), c.bitDepth) << c.pixelType;
    // The test sets none of these itself, so it relies on the process still holding 300 by 300 dpi
    // and black and white.
    EXPECT_EQ(GetCurrentXResolution(), 300.0f);
    EXPECT_EQ(GetCurrentYResolution(), 300.0f);
    EXPECT_EQ(GetCurrentPixelType(), TWPT_BW);
}

// Half a pixel per metre either side of a whole number of dots per inch.
TEST(CapsImageValues, PageResolutionsNearAWholeNumberAreThatNumber)
{
    // One pixel per metre is 0.0254 dpi, so the tolerance is 0.0127. 11811 px/m is 299.9994 dpi
    // and becomes 300, while 300.0254 is too far off and is kept as given, as are true fractions
    // such as 72.5.
    const struct {
        float given;
        float recorded;
    } cases[] = {
        {299.9994f, 300.0f},   // 11811 px/m
        {199.9996f, 200.0f},   // 7874 px/m
        {150.0124f, 150.0f},   // 5906 px/m
        {96.012f, 96.0f},      // 3780 px/m
        {300.0127f, 300.0f},
        {299.9873f, 300.0f},
        {300.0f, 300.0f},
        {0.0f, 0.0f},
        {300.0254f, 300.0254f},   // 11812 px/m: a pixel per metre off
        {299.98f, 299.98f},
        {101.6f, 101.6f},
        {72.5f, 72.5f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WholePageResolution(c.given), c.recorded) << c.given;
}

} // namespace
