// Opening, closing and describing the source: DAT_IDENTITY, DAT_STATUS,
// DAT_XFERGROUP, and the TWAIN 2 manager's DAT_ENTRYPOINT.
#include "entry/session.h"

#include "caps/cap_table.h"
#include "engine/engine_messages.h"
#include "engine/ui_session.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "core/trace_names.h"

const char instanceMutexName[] = "Mutex object for Quellor TWAIN";
const char alreadyRunningText[] = "TWAIN Driver is already running.";
const char traceFilePath[] = "c:\\twsrc.log";

// Another process holds the source: warn (unless our own engine dialog is
// up), tell our engine its job is over, and refuse.
static TW_UINT16 RefuseSecondInstance(HANDLE duplicate)
{
    TraceLog("open refused: another process has the source open");
    if (!IsWindow(sourceContext.engineWindow))
        MessageBoxA(nullptr, alreadyRunningText, nullptr, MB_OK | MB_ICONWARNING);
    SendToEngine(JobDoneMessage, 0, 0);
    CloseHandle(duplicate);
    return FailWith(TWCC_MAXCONNECTIONS);
}

static TW_UINT16 OpenWithMutex(TripletCall* call)
{
    // Both identities are copied by the open; check before taking the mutex
    // so a refused call never leaves it held in state 300.
    if (call->origin == nullptr || call->data == nullptr)
        return FailWith(TWCC_BADVALUE);

    HANDLE mutex = CreateMutexA(nullptr, TRUE, instanceMutexName);
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS)
        return RefuseSecondInstance(mutex);

    HANDLE previous = sourceContext.instanceMutex;
    if (mutex != nullptr)
        sourceContext.instanceMutex = mutex;
    TW_UINT16 result = OpenDS(call);
    if (result != TWRC_SUCCESS && mutex != nullptr) {
        // Not opened (already open): keep only what was held before.
        sourceContext.instanceMutex = previous;
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    TraceLog("IdentityMsg OpenDS\r\n");
    return result;
}

// DG_CONTROL / DAT_IDENTITY
TW_UINT16 IdentityMsg(TripletCall* call)
{
    switch (call->MSG) {
    case MSG_GET:
        if (call->data == nullptr)
            return FailWith(TWCC_BADVALUE);
        *static_cast<TW_IDENTITY*>(call->data) = sourceContext.sourceIdentity;
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        TW_UINT16 result = OpenWithMutex(call);
        // An entry point handed over for an open that did not happen is
        // for no session.
        if (result != TWRC_SUCCESS && sourceContext.state == StateClosed)
            sourceContext.managerEntryPoint = {};
        return result;
    }
    case MSG_CLOSEDS:
        return CloseDS();
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 OpenDS(TripletCall* call)
{
    OFSTRUCT unused;
    OpenFile(traceFilePath, &unused, OF_DELETE);

    if (sourceContext.state != StateClosed)
        return FailWith(TWCC_SEQERROR);

    sourceContext.appIdentity = *call->origin;
    sourceContext.sourceIdentity = *static_cast<TW_IDENTITY*>(call->data);
    sourceContext.state = StateOpen;
    BuildCaps();
    const TW_IDENTITY& app = sourceContext.appIdentity;
    TraceLog("opened by \"%s\" of %s (Id %lu, protocol %u.%u), as source Id %lu", app.ProductName,
             app.Manufacturer, app.Id, app.ProtocolMajor, app.ProtocolMinor,
             sourceContext.sourceIdentity.Id);
    return TWRC_SUCCESS;
}

TW_UINT16 CloseDS()
{
    if (!StateIsOneOf(StatesOpenToTransferring))
        return FailWith(TWCC_SEQERROR);

    // No engine or window of ours may outlive the session.
    EndEngineSession();
    sourceContext.appIdentity.Id = 0;
    sourceContext.managerEntryPoint = {};
    sourceContext.state = StateClosed;
    FreeCaps();
    TraceLog("CloseDS FreeCaps\r\n");
    if (sourceContext.instanceMutex != nullptr) {
        ReleaseMutex(sourceContext.instanceMutex);
        CloseHandle(sourceContext.instanceMutex);
        sourceContext.instanceMutex = nullptr;
    }
    return TWRC_SUCCESS;
}

// DG_CONTROL / DAT_STATUS
TW_UINT16 StatusMsg(TripletCall* call)
{
    if (call->MSG != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    if (call->data == nullptr)
        return FailWith(TWCC_BADVALUE);
    TW_STATUS* status = static_cast<TW_STATUS*>(call->data);
    status->ConditionCode = sourceContext.conditionCode;
    status->Reserved = sourceContext.conditionReserved;
    sourceContext.conditionCode = TWCC_SUCCESS;
    if (TraceIsOn()) {
        HexText spare;
        TraceLog("StatusMsg ConditionCode %s",
                 NameOf(conditionCodeNames, status->ConditionCode, &spare));
    }
    return TWRC_SUCCESS;
}

// DG_CONTROL / DAT_XFERGROUP
TW_UINT16 XferGroupMsg(TripletCall* call)
{
    TraceLog("XferGroupMsg start\r\n");
    if (!StateIsOneOf(StatesOpenToXferReady))
        return FailWith(TWCC_SEQERROR);
    switch (call->MSG) {
    case MSG_GET:
    case MSG_GETCURRENT:
    case MSG_GETDEFAULT:
    case MSG_RESET:
        if (call->data == nullptr)
            return FailWith(TWCC_BADVALUE);
        *static_cast<TW_UINT32*>(call->data) = DG_IMAGE;
        return TWRC_SUCCESS;
    case MSG_SET:
        return TWRC_SUCCESS;   // the group stays DG_IMAGE
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

// DG_CONTROL / DAT_ENTRYPOINT
// A TWAIN 2 manager sends it right before MSG_OPENDS; the record is copied,
// for the manager's block need not outlive the call.
TW_UINT16 EntryPointMsg(TripletCall* call)
{
    if (call->MSG != MSG_SET)
        return FailWith(TWCC_BADPROTOCOL);
    if (sourceContext.state != StateClosed)
        return FailWith(TWCC_SEQERROR);
    const TW_ENTRYPOINT* entryPoint = static_cast<const TW_ENTRYPOINT*>(call->data);
    if (entryPoint == nullptr || entryPoint->Size != sizeof(TW_ENTRYPOINT) ||
        entryPoint->DSM_Entry == nullptr)
        return FailWith(TWCC_BADVALUE);
    sourceContext.managerEntryPoint = *entryPoint;
    return TWRC_SUCCESS;
}
