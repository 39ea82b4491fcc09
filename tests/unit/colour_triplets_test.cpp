// DAT_PALETTE8 from the prepared DIB, the fixed DAT_CIECOLOR answer, and
// the triplets that accept everything and change nothing.
#include <gtest/gtest.h>

#include <string.h>

#include "core/source_context.h"
#include "support/image_handler_call.h"
#include "xfer/colour_triplets.h"
#include "xfer/transfer_dib.h"

namespace {

// Prepares an 8-bit (or 1-bit) DIB whose entry i is blue i, green i ^ 0x40,
// red 255 - i.
void HoldPalettedDib(WORD bits, DWORD colours)
{
    // Rows are padded to whole 32-bit units. Four pixels of 8 bits give (32 + 31) / 32 = 1 unit,
    // and four of 1 bit give (4 + 31) / 32 = 1 unit, so both strides are 4 bytes.
    DWORD stride = ((bits * 4 + 31) / 32) * 4;
    // Header, colour table and two rows lie in one block: with 256 colours, 40 + 1024 + 8 = 1072
    // bytes. The zero fill also sets the header fields not assigned below, such as biCompression,
    // which then reads as BI_RGB.
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 4 * colours + stride * 2);
    BYTE* block = static_cast<BYTE*>(GlobalLock(dib));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = 40;
    header->biWidth = 4;
    header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = bits;
    header->biSizeImage = stride * 2;
    // The table really has this many entries, even for the case of 300, which is more than 8-bit
    // pixels can address.
    header->biClrUsed = colours;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block + 40);
    for (DWORD i = 0; i < colours; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i ^ 0x40), static_cast<BYTE>(255 - i), 0};
    GlobalUnlock(dib);
    TW_UINT32 rowLength = 0;
    // Nothing here frees the block after this call. The tests watch sourceContext.transferDib,
    // which a successful palette get clears.
    HoldTransferDib(dib, &rowLength);
}

// Fills the palette with 0xAB before each test, so a field nobody wrote can be told apart; an
// untouched NumColors reads 0xABAB. TearDown ends the transfer because some tests leave a DIB
// held, and closes the state because sourceContext is shared by all tests.
class Palette8Test : public ::testing::Test {
protected:
    void SetUp() { memset(&palette, 0xAB, sizeof(palette)); }
    void TearDown() override
    {
        EndTransfer();
        sourceContext.state = StateClosed;
    }
    TW_PALETTE8 palette;
};

TEST_F(Palette8Test, ReportsTheColourTableAndReleasesTheDib)
{
    const struct {
        // The entries in the DIB's table and the NumColors expected for them. They differ only for
        // 300, which is cut to the 256 entries a TW_PALETTE8 can hold.
        WORD bits;
        DWORD colours, reported;
    } cases[] = {{8, 256, 256}, {1, 2, 2}, {8, 16, 16}, {8, 300, 256}};
    for (const auto& c : cases) {
        sourceContext.state = StateXferReady;
        // Each case prepares its own DIB because the successful get of the round before has let go
        // of the last one.
        HoldPalettedDib(c.bits, c.colours);
        // A case with 256 colours writes every entry, so the pattern must be renewed before a
        // shorter case can show where writing stopped.
        memset(&palette, 0xAB, sizeof(palette));
        ASSERT_EQ(CallImageHandler(Palette8Msg, MSG_GET, &palette), TWRC_SUCCESS) << c.colours;
        EXPECT_EQ(palette.NumColors, c.reported);
        EXPECT_EQ(palette.PaletteType, TWPA_RGB);
        // The channels run red, green, blue, while the DIB stores blue first. Entry 1 is blue 1,
        // green 0x41, red 254 and must come out as 254, 0x41, 1.
        for (DWORD i = 0; i < c.reported; ++i) {
            EXPECT_EQ(palette.Colors[i].Index, i) << i;
            EXPECT_EQ(palette.Colors[i].Channel1, 255 - i) << i;
            EXPECT_EQ(palette.Colors[i].Channel2, i ^ 0x40) << i;
            EXPECT_EQ(palette.Colors[i].Channel3, i) << i;
        }
        // With 256 colours there is no entry past the last one to look at.
        if (c.reported < 256) {
            EXPECT_EQ(palette.Colors[c.reported].Index, 0xAB) << "entry past NumColors written";
        }
        EXPECT_EQ(sourceContext.transferDib, nullptr);
    }
}

TEST_F(Palette8Test, GetWithoutAPreparedDibIsASequenceError)
{
    sourceContext.state = StateEnabled;
    EXPECT_EQ(CallImageHandler(Palette8Msg, MSG_GET, &palette), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR);
    EXPECT_EQ(palette.NumColors, 0xABAB);
}

// A refused get must not use up the DIB, so the application can ask again with a proper pointer.
TEST_F(Palette8Test, GetWithANullPointerKeepsTheDib)
{
    sourceContext.state = StateXferReady;
    HoldPalettedDib(8, 256);
    EXPECT_EQ(CallImageHandler(Palette8Msg, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(sourceContext.conditionCode, TWCC_BADVALUE);
    EXPECT_NE(sourceContext.transferDib, nullptr);
}

TEST_F(Palette8Test, AdmitsStatesFourToSixOnly)
{
    // These lie on either side of the admitted range. MSG_SET succeeds in the states below, so the
    // failure here comes from the state alone.
    for (TW_INT32 state : {StateClosed, StateTransferring}) {
        sourceContext.state = state;
        EXPECT_EQ(CallImageHandler(Palette8Msg, MSG_SET, &palette), TWRC_FAILURE) << state;
        EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR) << state;
    }
    for (TW_INT32 state : {StateOpen, StateEnabled, StateXferReady}) {
        sourceContext.state = state;
        // MSG_GET is left out because it also needs a prepared DIB. These three succeed without
        // writing to the palette.
        for (TW_UINT16 msg : {MSG_GETDEFAULT, MSG_SET, MSG_RESET}) {
            EXPECT_EQ(CallImageHandler(Palette8Msg, msg, &palette), TWRC_SUCCESS)
                << state << " " << msg;
            EXPECT_EQ(palette.NumColors, 0xABAB);
        }
    }
}

TEST_F(Palette8Test, RefusesTheOtherMessages)
{
    // The state is an admitted one, so the condition code can only be about the message.
    sourceContext.state = StateXferReady;
    for (TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETFIRST, MSG_GETNEXT, MSG_ENDXFER}) {
        EXPECT_EQ(CallImageHandler(Palette8Msg, msg, &palette), TWRC_FAILURE) << msg;
        EXPECT_EQ(sourceContext.conditionCode, TWCC_BADPROTOCOL) << msg;
    }
}

// The three handlers succeed in a closed source as well, and with a message such as MSG_GETNEXT.
// They share one buffer that is checked after all calls, so a write by any combination shows.
TEST(ColourTripletsTest, ResponsesAndJpegSettingsTouchNothing)
{
    BYTE data[1024];
    memset(data, 0x5C, sizeof(data));
    for (TW_INT32 state : {StateClosed, StateEnabled, StateTransferring}) {
        sourceContext.state = state;
        for (TW_UINT16 msg : {MSG_GET, MSG_GETDEFAULT, MSG_SET, MSG_RESET, MSG_GETNEXT}) {
            for (auto handler : {GrayResponseMsg, RGBResponseMsg, JPEGCompressionMsg})
                EXPECT_EQ(CallImageHandler(handler, msg, data), TWRC_SUCCESS)
                    << state << " " << msg;
        }
    }
    for (BYTE b : data)
        ASSERT_EQ(b, 0x5C);
    sourceContext.state = StateClosed;
}

TEST(ColourTripletsTest, CieColourWritesItsFixedValuesAndOneSample)
{
    // Room for the three samples an application might not have given.
    BYTE room[sizeof(TW_CIECOLOR) + 3 * sizeof(TW_FIX32)];
    // The structure already ends with one sample, and the extra room lies directly behind it, so a
    // write past that sample lands in bytes the last loop checks.
    memset(room, 0x77, sizeof(room));
    TW_CIECOLOR* cie = reinterpret_cast<TW_CIECOLOR*>(room);
    // The values are filled in even for a reset, not just for a get.
    ASSERT_EQ(CallImageHandler(CIEColorMsg, MSG_RESET, cie), TWRC_SUCCESS);

    EXPECT_EQ(cie->ColorSpace, TWPT_RGB);
    EXPECT_EQ(cie->LowEndian, 0);
    EXPECT_EQ(cie->DeviceDependent, 1);
    EXPECT_EQ(cie->VersionNumber, 0);
    // Frac counts 65536ths, rounded to the nearest: 0.1 is 6553.6 and becomes 6554, 0.2 becomes
    // 13107, and 0.6 becomes 39322. The white point below is therefore 4.4, 5.5, 6.6, and the
    // sample 99.99.
    auto expectFix = [](TW_FIX32 fix, TW_INT16 whole, TW_UINT16 frac, const char* what) {
        EXPECT_EQ(fix.Whole, whole) << what;
        EXPECT_EQ(fix.Frac, frac) << what;
    };
    expectFix(cie->StageABC.Decode[0].StartIn, 0, 6554, "ABC StartIn");
    expectFix(cie->StageLMN.Decode[0].StartIn, 1, 6554, "LMN StartIn");
    // Row r, column c holds r + c / 10, so row 1, column 2 is 1.2. Both stages carry the same
    // matrix.
    const TW_FIX32 mix[3][3] = {{{0, 0}, {0, 6554}, {0, 13107}},
                                {{1, 0}, {1, 6554}, {1, 13107}},
                                {{2, 0}, {2, 6554}, {2, 13107}}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            expectFix(cie->StageABC.Mix[r][c], mix[r][c].Whole, mix[r][c].Frac, "ABC mix");
            expectFix(cie->StageLMN.Mix[r][c], mix[r][c].Whole, mix[r][c].Frac, "LMN mix");
        }
    }
    expectFix(cie->WhitePoint.X, 4, 26214, "white X");
    expectFix(cie->WhitePoint.Y, 5, 32768, "white Y");
    expectFix(cie->WhitePoint.Z, 6, 39322, "white Z");
    for (const TW_CIEPOINT* point : {&cie->BlackPoint, &cie->WhitePaper, &cie->BlackInk}) {
        expectFix(point->X, 1, 6554, "X");
        expectFix(point->Y, 5, 32768, "Y");
        expectFix(point->Z, 6, 39322, "Z");
    }
    expectFix(cie->Samples[0], 99, 64881, "sample");

    // Untouched: the other decode fields, and everything after the sample.
    EXPECT_EQ(cie->StageABC.Decode[0].Gamma.Whole, 0x7777);
    EXPECT_EQ(cie->StageABC.Decode[1].StartIn.Whole, 0x7777);
    EXPECT_EQ(cie->StageLMN.Decode[2].SampleCount.Frac, 0x7777);
    for (size_t i = sizeof(TW_CIECOLOR); i < sizeof(room); ++i)
        EXPECT_EQ(room[i], 0x77) << i;
}

} // namespace
