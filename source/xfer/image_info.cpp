// DAT_IMAGEINFO answers from the current image values of the page that
// arrived last; DAT_IMAGELAYOUT answers a fixed layout.
#include "xfer/image_info.h"

#include "caps/containers.h"
#include "caps/image_values.h"
#include "core/source_context.h"
#include "core/trace.h"

namespace {

// Below this depth a pixel is one sample; from it on, 8-bit channels.
const TW_INT16 colourBitsPerPixel = 24;
const TW_INT16 colourSamples = 3;
const TW_INT16 colourChannelBits = 8;
// Entries of BitsPerSample set to 8 for colour, one more than SamplesPerPixel reports.
const int colourBitsPerSampleEntries = 4;

// The layout every application is told; it follows nothing in the source.
const TW_FIX32 layoutEdge = {22, 33};
const TW_UINT32 layoutDocumentNumber = 4;
const TW_UINT32 layoutPageNumber = 88;
const TW_UINT32 layoutFrameNumber = 1;

// The resolutions and pixel type come from the current image values, the size from sourceContext;
// the DIB itself is not consulted, so this works before PrepareTransfer has run.
void FillImageInfo(TW_IMAGEINFO* info)
{
    float xResolution = GetCurrentXResolution();
    float yResolution = GetCurrentYResolution();
    info->XResolution = FloatToFix32(xResolution);
    info->YResolution = FloatToFix32(yResolution);
    TraceLog("  XResolution=%g YResolution=%g", xResolution, yResolution);
    info->ImageWidth = sourceContext.imageWidth;
    info->ImageLength = sourceContext.imageLength;

    TW_UINT16 pixelType = GetCurrentPixelType();
    info->PixelType = static_cast<TW_INT16>(pixelType);
    // The depth follows from the pixel type and then decides the sample layout below.
    info->BitsPerPixel = static_cast<TW_INT16>(GetBitDepthForPixelType(pixelType));
    info->Planar = FALSE;
    info->Compression = TWCP_NONE;
    // Cleared in full first, because the branches below set only the leading entries and the
    // application's memory may hold anything.
    for (TW_INT16& bits : info->BitsPerSample)
        bits = 0;

    // An 8-bit page gives one sample and BitsPerSample 8, 0, 0 and so on; a 24-bit page gives
    // three samples and 8 in the first four entries.
    if (info->BitsPerPixel < colourBitsPerPixel) {
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = info->BitsPerPixel;
    } else {
        info->SamplesPerPixel = colourSamples;
        for (int i = 0; i < colourBitsPerSampleEntries; ++i)
            info->BitsPerSample[i] = colourChannelBits;
    }
}

} // namespace

// DG_IMAGE / DAT_IMAGEINFO
TW_UINT16 ImageInfoMsg(TripletCall* call)
{
    TraceLog("ImageInfoMsg ::: \n");
    // Checked before the message, so in any other state even an unknown message gets
    // TWCC_SEQERROR. Once a transfer has set StateTransferring, the information can no longer be
    // asked for.
    if (sourceContext.state != StateXferReady)
        return FailWith(TWCC_SEQERROR);
    switch (call->MSG) {
    case MSG_GET:
        if (call->data == nullptr)
            return FailWith(TWCC_BADVALUE);
        FillImageInfo(static_cast<TW_IMAGEINFO*>(call->data));
        return TWRC_SUCCESS;
    // Accepted without reading call->data; the next MSG_GET is unaffected.
    case MSG_SET:
        TraceLog("ImageInfoMsg(SET):\r\n");
        return TWRC_SUCCESS;
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

// DG_IMAGE / DAT_IMAGELAYOUT
TW_UINT16 ImageLayoutMsg(TripletCall* call)
{
    switch (call->MSG) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT: {
        if (call->data == nullptr)
            return FailWith(TWCC_BADVALUE);
        TW_IMAGELAYOUT* layout = static_cast<TW_IMAGELAYOUT*>(call->data);
        // A TW_FIX32 holds a whole part and a fraction in 65536ths, so {22, 33} is about 22.0005,
        // not 22.33. All four edges are equal, so the frame has no extent.
        layout->Frame.Left = layoutEdge;
        layout->Frame.Top = layoutEdge;
        layout->Frame.Right = layoutEdge;
        layout->Frame.Bottom = layoutEdge;
        layout->DocumentNumber = layoutDocumentNumber;
        layout->PageNumber = layoutPageNumber;
        layout->FrameNumber = layoutFrameNumber;
        TraceLog("ImageLayoutMsg(GET):\r\n");
        return TWRC_SUCCESS;
    }
    case MSG_SET:
        TraceLog("ImageLayoutMsg(SET):\r\n");
        return TWRC_SUCCESS;
    case MSG_RESET:
        return TWRC_SUCCESS;
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}
