#include "engine/notifications.h"

#include "core/source_context.h"
#include "core/trace.h"
#include "core/trace_names.h"

static const char sourceManagerLibrary[] = "TWAIN_32.DLL";
static const char sourceManagerEntry[] = "DSM_Entry";

// A TWAIN 2 manager's application may be called back inside this call and
// may disable or close the source there: the identities go as copies, and
// nothing of the source is touched after the call.
static void CallSourceManager(DSMENTRYPROC entry, TW_UINT16 MSG, const char* through)
{
    TW_IDENTITY origin = sourceContext.sourceIdentity;
    TW_IDENTITY destination = sourceContext.appIdentity;
    TW_UINT16 result = entry(&origin, &destination, DG_CONTROL, DAT_NULL, MSG, nullptr);
    HexText message, code;
    TraceLog("notification DG_CONTROL DAT_NULL %s through %s: %s",
             NameOf(messageNames, MSG, &message), through,
             NameOf(returnCodeNames, result, &code));
}

// Through the entry a TWAIN 2 manager handed over, else through
// TWAIN_32.DLL: the manager that called us is already loaded, the look-up
// only finds it, and no handle is kept between notifications.
static void SendToSourceManager(TW_UINT16 MSG)
{
    if (sourceContext.managerEntryPoint.DSM_Entry != nullptr) {
        CallSourceManager(sourceContext.managerEntryPoint.DSM_Entry, MSG,
                          "the manager's entry point");
        return;
    }
    HMODULE manager = LoadLibraryA(sourceManagerLibrary);
    if (manager == nullptr) {
        TraceLog("notification not sent: %s not loaded (error %lu)", sourceManagerLibrary,
                 GetLastError());
        return;
    }
    DSMENTRYPROC entry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(manager, sourceManagerEntry)));
    if (entry != nullptr)
        CallSourceManager(entry, MSG, sourceManagerLibrary);
    else
        TraceLog("notification not sent: %s has no %s", sourceManagerLibrary, sourceManagerEntry);
    FreeLibrary(manager);
}

void NotifyXferReady()
{
    TraceLog("function  NotifyXferReady\r\n");
    // The application may ask for the page as soon as it hears of it.
    sourceContext.state = StateXferReady;
    SendToSourceManager(MSG_XFERREADY);
}

void NotifyCloseDSReq()
{
    TraceLog("NotifyCloseDSReq start\r\n");
    SendToSourceManager(MSG_CLOSEDSREQ);
}
