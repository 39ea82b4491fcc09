// DS_Entry, the source's only export, and the two dispatch tables.
#include "caps/cap_ops.h"
#include "engine/ui_session.h"
#include "core/source_context.h"
#include "entry/session.h"
#include "entry/startup.h"
#include "entry/triplet_trace.h"
#include "core/trace.h"
#include "core/triplet.h"
#include "xfer/colour_triplets.h"
#include "xfer/image_info.h"
#include "xfer/memory_xfer.h"
#include "xfer/native_xfer.h"
#include "xfer/pending_xfers.h"

// DG_CONTROL handlers, by DAT.
const DispatchEntry controlDispatchTable[] = {
    {DAT_IDENTITY, IdentityMsg},
    {DAT_USERINTERFACE, UserInterfaceMsg},
    {DAT_CAPABILITY, CapabilityMsg},
    {DAT_STATUS, StatusMsg},
    {DAT_PENDINGXFERS, PendingXfersMsg},
    {DAT_SETUPMEMXFER, SetupMemXferMsg},
    {DAT_XFERGROUP, XferGroupMsg},
    {DAT_ENTRYPOINT, EntryPointMsg},
    {0, nullptr},
};

// DG_IMAGE handlers, by DAT.
const DispatchEntry imageDispatchTable[] = {
    {DAT_IMAGEINFO, ImageInfoMsg},
    {DAT_IMAGELAYOUT, ImageLayoutMsg},
    {DAT_IMAGEMEMXFER, ImageMemXferMsg},
    {DAT_IMAGENATIVEXFER, ImageNativeXferMsg},
    {DAT_PALETTE8, Palette8Msg},
    {DAT_GRAYRESPONSE, GrayResponseMsg},
    {DAT_RGBRESPONSE, RGBResponseMsg},
    {DAT_CIECOLOR, CIEColorMsg},
    {DAT_JPEGCOMPRESSION, JPEGCompressionMsg},
    {0, nullptr},
};

TW_UINT16 DispatchTriplet(TripletCall* call, const DispatchEntry* table, TW_UINT16 DAT)
{
    for (; table->handler != nullptr; ++table) {
        if (table->DAT == DAT)
            return table->handler(call);
    }
    return FailWith(TWCC_BADPROTOCOL);
}

// Events from the application's loop: only the engine's dialog claims any.
static TW_UINT16 ProcessEvent(TW_MEMREF data)
{
    TW_EVENT* event = static_cast<TW_EVENT*>(data);
    if (event == nullptr || event->pEvent == nullptr || sourceContext.engineWindow == nullptr)
        return TWRC_NOTDSEVENT;
    if (!IsDialogMessageA(sourceContext.engineWindow, static_cast<MSG*>(event->pEvent)))
        return TWRC_NOTDSEVENT;
    event->TWMessage = MSG_NULL;
    return TWRC_DSEVENT;
}

// While an application is connected only it may call; a null origin is
// as foreign as another Id.
static bool IsForeignCaller(pTW_IDENTITY origin)
{
    if (sourceContext.appIdentity.Id == 0)
        return false;
    return origin == nullptr || origin->Id != sourceContext.appIdentity.Id;
}

// The answer to one triplet, whether traced or not.
static TW_UINT16 AnswerTriplet(TripletCall* call)
{
    if (IsForeignCaller(call->origin)) {
        TraceLog("refused: the source is open for application Id %lu only",
                 sourceContext.appIdentity.Id);
        return TWRC_FAILURE;
    }

    if (call->MSG == MSG_PROCESSEVENT)
        return ProcessEvent(call->data);

    if (call->DG != DG_CONTROL && call->DAT != DAT_STATUS)
        sourceContext.conditionCode = TWCC_SUCCESS;

    if (call->DG == DG_CONTROL)
        return DispatchTriplet(call, controlDispatchTable, call->DAT);
    if (call->DG == DG_IMAGE)
        return DispatchTriplet(call, imageDispatchTable, call->DAT);
    return FailWith(TWCC_BADPROTOCOL);
}

extern "C" TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                     TW_UINT16 MSG, TW_MEMREF pData)
{
    CompleteStartup();
    TripletCall call = {pOrigin, DG, DAT, MSG, pData};
    // The application passes every message of its loop: those stay out.
    if (!TraceIsOn() || MSG == MSG_PROCESSEVENT)
        return AnswerTriplet(&call);
    return TraceTriplet(&call, AnswerTriplet);
}
