/*
 * Delivers a page as one DIB handle: PrepareTransfer turns the page file into the held DIB, and
 * DetachTransferDib passes it to the application. A failed preparation is also reported to the
 * engine.
 */
#include "xfer/native_xfer.h"

#include "engine/engine_messages.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

// DG_IMAGE / DAT_IMAGENATIVEXFER
TW_UINT16 ImageNativeXferMsg(TripletCall* call)
{
    if (sourceContext.state != StateXferReady)
        return FailWith(TWCC_SEQERROR);
    if (call->MSG != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    if (call->data == nullptr)
        return FailWith(TWCC_BADVALUE);

    TW_UINT32 rowLength = 0;
    if (!PrepareTransfer(sourceContext.arrivedPageIndex, &rowLength)) {
        FailWith(TWCC_OPERATIONERROR);
        TraceLog("TWCC_OPERATIONERROR -> CloseDS\r\n");
        SendToEngine(XferFailedMessage, 0, 0);
        return TWRC_FAILURE;
    }
    // From here the application owns the block.
    *static_cast<TW_HANDLE*>(call->data) = DetachTransferDib();
    TraceLog("ImageNativeXferMsg TWRC_XFERDONE\r\n");
    // PrepareTransfer has used up the page file, so this state makes a repeated request fail with
    // TWCC_SEQERROR.
    sourceContext.state = StateTransferring;
    return TWRC_XFERDONE;
}
