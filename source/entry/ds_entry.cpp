// DS_Entry, the source's only export, and the two dispatch tables.
#include "caps/cap_ops.h"
#include "engine/ui_session.h"
#include "core/source_context.h"
#include "entry/session.h"
#include "entry/startup.h"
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

extern "C" TW_UINT16 WINAPI DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                     TW_UINT16 MSG, TW_MEMREF pData)
{
    CompleteStartup();
    if (IsForeignCaller(pOrigin))
        return TWRC_FAILURE;

    if (MSG == MSG_PROCESSEVENT)
        return ProcessEvent(pData);

    if (DG != DG_CONTROL && DAT != DAT_STATUS)
        sourceContext.conditionCode = TWCC_SUCCESS;

    TripletCall call = {pOrigin, DG, DAT, MSG, pData};
    TraceTriplet(DG, DAT, MSG, pData);

    TW_UINT16 result;
    if (DG == DG_CONTROL)
        result = DispatchTriplet(&call, controlDispatchTable, DAT);
    else if (DG == DG_IMAGE)
        result = DispatchTriplet(&call, imageDispatchTable, DAT);
    else
        result = FailWith(TWCC_BADPROTOCOL);

    TraceLog("ret=%d\n", result);
    return result;
}
