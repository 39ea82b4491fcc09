/*
 * Answers the colour and compression triplets, of which only the palette reads page data.
 * Palette8Msg takes the prepared DIB out of sourceContext, lets ReportPalette copy its colour
 * table into the application's structure, and frees it. CIEColorMsg fills its structure from the
 * constants below, and the response-curve and JPEG handlers report success without reading the
 * call.
 */
#include "xfer/colour_triplets.h"

#include "caps/containers.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "xfer/bitmap_reader.h"
#include "xfer/transfer_dib.h"

namespace {

// Taken from the declared array, so the clamp in ReportPalette follows the size of TW_PALETTE8.
const TW_UINT32 paletteEntries = sizeof(TW_PALETTE8::Colors) / sizeof(TW_ELEMENT8);

// The fixed CIE answer; it does not describe the page.
const float cieStageABCStartIn = 0.1f;
const float cieStageLMNStartIn = 1.1f;
const float cieWhitePoint[] = {4.4f, 5.5f, 6.6f};
const float cieOtherPoint[] = {1.1f, 5.5f, 6.6f};   // black point, white paper, black ink
const float cieSample = 99.99f;
const TW_INT16 cieDeviceDependent = 1;

// Each cell encodes its own position as row.column: row 2, column 1 becomes 2.1.
void FillMix(TW_FIX32 mix[3][3])
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            mix[row][column] = FloatToFix32(row + column / 10.0f);
    }
}

void FillPoint(TW_CIEPOINT* point, const float* xyz)
{
    point->X = FloatToFix32(xyz[0]);
    point->Y = FloatToFix32(xyz[1]);
    point->Z = FloatToFix32(xyz[2]);
}

// Writes the palette of the DIB, whose ownership the caller has taken.
TW_UINT16 ReportPalette(HGLOBAL dib, TW_PALETTE8* palette)
{
    const BYTE* block = static_cast<const BYTE*>(GlobalLock(dib));
    if (block == nullptr)
        return FailWith(TWCC_OPERATIONERROR);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(block + dibHeaderSize);
    // Only the low 16 bits of biClrUsed are kept, as NumColors is a 16-bit field.
    TW_UINT32 count = static_cast<TW_UINT16>(header->biClrUsed);
    // Only entries the block holds, and no more than the answer has room for.
    SIZE_T blockSize = GlobalSize(dib);
    // The comparison comes first because the sizes are unsigned: a block shorter than the header
    // would wrap to a huge count. A block of 104 bytes gives (104 - 40) / 4 = 16 entries.
    TW_UINT32 held = blockSize > dibHeaderSize ? (blockSize - dibHeaderSize) / sizeof(RGBQUAD) : 0;
    if (count > held)
        count = held;
    if (count > paletteEntries)
        count = paletteEntries;

    palette->NumColors = static_cast<TW_UINT16>(count);
    palette->PaletteType = TWPA_RGB;
    for (TW_UINT32 i = 0; i < count; ++i) {
        // The clamps above keep i within the Colors array. An RGBQUAD stores blue first, so the
        // channels are assigned by name to come out as red, green, blue.
        palette->Colors[i].Index = static_cast<TW_UINT8>(i);
        palette->Colors[i].Channel1 = table[i].rgbRed;
        palette->Colors[i].Channel2 = table[i].rgbGreen;
        palette->Colors[i].Channel3 = table[i].rgbBlue;
    }
    GlobalUnlock(dib);
    return TWRC_SUCCESS;
}

} // namespace

// DG_IMAGE / DAT_PALETTE8
TW_UINT16 Palette8Msg(TripletCall* call)
{
    TraceLog("Palette8Msg start\r\n");
    if (!StateIsOneOf(StatesOpenToXferReady))
        return FailWith(TWCC_SEQERROR);
    switch (call->MSG) {
    case MSG_GET: {
        if (call->data == nullptr)
            return FailWith(TWCC_BADVALUE);
        // Without a prepared page there is no palette to tell.
        if (sourceContext.transferDib == nullptr)
            return FailWith(TWCC_SEQERROR);
        // Detaching unlocks the DIB and clears transferDib, so a later EndTransfer cannot free the
        // block a second time. The block is freed here even when ReportPalette fails, and a
        // repeated MSG_GET gets TWCC_SEQERROR until another DIB is held.
        HGLOBAL dib = DetachTransferDib();
        TW_UINT16 result = ReportPalette(dib, static_cast<TW_PALETTE8*>(call->data));
        GlobalFree(dib);
        return result;
    }
    // These succeed without touching call->data, so a null pointer is accepted here.
    case MSG_GETDEFAULT:
    case MSG_SET:
    case MSG_RESET:
        return TWRC_SUCCESS;
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

// DG_IMAGE / DAT_GRAYRESPONSE
TW_UINT16 GrayResponseMsg(TripletCall*)
{
    TraceLog("GrayResponseMsg start\r\n");
    return TWRC_SUCCESS;
}

// DG_IMAGE / DAT_RGBRESPONSE
TW_UINT16 RGBResponseMsg(TripletCall*)
{
    TraceLog("RGBResponseMsg start\r\n");
    return TWRC_SUCCESS;
}

// DG_IMAGE / DAT_CIECOLOR
TW_UINT16 CIEColorMsg(TripletCall* call)
{
    if (call->data == nullptr)
        return FailWith(TWCC_BADVALUE);
    TW_CIECOLOR* cie = static_cast<TW_CIECOLOR*>(call->data);
    cie->ColorSpace = TWPT_RGB;
    cie->LowEndian = 0;
    cie->DeviceDependent = cieDeviceDependent;
    cie->VersionNumber = 0;
    cie->StageABC.Decode[0].StartIn = FloatToFix32(cieStageABCStartIn);
    FillMix(cie->StageABC.Mix);
    cie->StageLMN.Decode[0].StartIn = FloatToFix32(cieStageLMNStartIn);
    FillMix(cie->StageLMN.Mix);
    FillPoint(&cie->WhitePoint, cieWhitePoint);
    FillPoint(&cie->BlackPoint, cieOtherPoint);
    FillPoint(&cie->WhitePaper, cieOtherPoint);
    FillPoint(&cie->BlackInk, cieOtherPoint);
    // TW_CIECOLOR declares one sample; nothing is written after it.
    cie->Samples[0] = FloatToFix32(cieSample);
    return TWRC_SUCCESS;
}

// DG_IMAGE / DAT_JPEGCOMPRESSION
TW_UINT16 JPEGCompressionMsg(TripletCall*)
{
    return TWRC_SUCCESS;
}
