#include "xfer/memory_xfer.h"

#include "caps/image_values.h"
#include "engine/engine_messages.h"
#include "engine/message_window.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

namespace {

const TW_UINT32 memXferMinBufSize = 0x8000;
const TW_UINT32 memXferMaxBufSize = 0xFFFF;
const TW_UINT32 memXferPreferred = 0xFFFF;

// Bytes per row of the page in progress (its padding included), and the
// rows handed out so far: the YOffset of the next strip.
TW_UINT32 stripRowBytes = 0;
TW_UINT32 rowsDelivered = 0;

bool ColumnsAreKnown(TW_UINT16 pixelType)
{
    switch (pixelType) {
    case TWPT_BW:
    case TWPT_GRAY:
    case TWPT_RGB:
        return true;
    default:
        return false;
    }
}

TW_UINT16 CopyStrip(TW_IMAGEMEMXFER* xfer, BYTE* buffer, TW_UINT32 length)
{
    if (sourceContext.state == StateXferReady) {
        // The first strip of a page prepares it.
        stripRowBytes = 0;
        rowsDelivered = 0;
        if (!PrepareTransfer(sourceContext.arrivedPageIndex, &stripRowBytes))
            return FailWith(TWCC_OPERATIONERROR);
    }
    xfer->Compression = TWCP_NONE;
    xfer->BytesPerRow = stripRowBytes;
    xfer->YOffset = rowsDelivered;
    if (ColumnsAreKnown(GetCurrentPixelType()))
        xfer->Columns = static_cast<TW_UINT32>(sourceContext.imageWidth);
    xfer->XOffset = 0;

    PumpMessages();

    TW_UINT32 lastStrip = 0;
    if (!CopyNextRows(buffer, length, &xfer->BytesWritten, &lastStrip)) {
        FailWith(TWCC_OPERATIONERROR);
        TraceLog("TWCC_OPERATIONERROR -> CloseDS\r\n");
        SendToEngine(XferFailedMessage, 0, 0);
        return TWRC_FAILURE;
    }
    TW_UINT32 rows = stripRowBytes != 0 ? xfer->BytesWritten / stripRowBytes : 0;
    rowsDelivered += rows;
    xfer->Rows = rows;
    sourceContext.state = StateTransferring;
    return lastStrip ? TWRC_XFERDONE : TWRC_SUCCESS;
}

} // namespace

// DG_IMAGE / DAT_IMAGEMEMXFER
TW_UINT16 ImageMemXferMsg(TripletCall* call)
{
    if (call->MSG != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    TraceLog("ImageMemXferMsg(GET):\r\n");
    TW_IMAGEMEMXFER* xfer = static_cast<TW_IMAGEMEMXFER*>(call->data);
    if (xfer == nullptr || xfer->Memory.TheMem == nullptr)
        return FailWith(TWCC_BADVALUE);
    // The page went out whole with the strip that said TWRC_XFERDONE.
    if (sourceContext.state != StateXferReady && AllRowsCopied())
        return FailWith(TWCC_SEQERROR);

    // A buffer passed as a handle is locked for the copy, and never
    // written beyond the block it names.
    bool isHandle = (xfer->Memory.Flags & TWMF_HANDLE) != 0;
    HGLOBAL handle = static_cast<HGLOBAL>(xfer->Memory.TheMem);
    TW_UINT32 length = xfer->Memory.Length;
    BYTE* buffer = static_cast<BYTE*>(xfer->Memory.TheMem);
    if (isHandle) {
        buffer = static_cast<BYTE*>(GlobalLock(handle));
        if (buffer == nullptr)
            return FailWith(TWCC_BADVALUE);
        SIZE_T size = GlobalSize(handle);
        if (size < length)
            length = static_cast<TW_UINT32>(size);
    }
    TW_UINT16 result = CopyStrip(xfer, buffer, length);
    if (isHandle)
        GlobalUnlock(handle);
    return result;
}

// DG_CONTROL / DAT_SETUPMEMXFER
TW_UINT16 SetupMemXferMsg(TripletCall* call)
{
    TraceLog("SetupMemXferMsg()\r\n");
    if (!StateIsOneOf(StatesOpenToXferReady))
        return FailWith(TWCC_SEQERROR);
    if (call->MSG != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    if (call->data == nullptr)
        return FailWith(TWCC_BADVALUE);
    TW_SETUPMEMXFER* setup = static_cast<TW_SETUPMEMXFER*>(call->data);
    setup->MinBufSize = memXferMinBufSize;
    setup->MaxBufSize = memXferMaxBufSize;
    setup->Preferred = memXferPreferred;
    return TWRC_SUCCESS;
}
