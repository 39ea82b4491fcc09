#include "engine/notifications.h"

#include "core/source_context.h"
#include "core/trace.h"

static const char sourceManagerLibrary[] = "TWAIN_32.DLL";
static const char sourceManagerEntry[] = "DSM_Entry";

// The manager that called us is already loaded; the look-up only finds it,
// and no handle is kept between notifications.
static void SendToSourceManager(TW_UINT16 MSG)
{
    HMODULE manager = LoadLibraryA(sourceManagerLibrary);
    if (manager == nullptr)
        return;
    DSMENTRYPROC entry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(manager, sourceManagerEntry)));
    if (entry != nullptr)
        entry(&sourceContext.sourceIdentity, &sourceContext.appIdentity, DG_CONTROL, DAT_NULL,
              MSG, nullptr);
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
