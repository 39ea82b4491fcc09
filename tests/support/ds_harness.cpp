/*
 * Drives a TWAIN data source directly through its DS_Entry export and inspects the calls a fake
 * source manager recorded. A session is loaded, opened, used through CallSource, closed and
 * unloaded in that order, with DsSession carrying the module, the entry and both identities. The
 * TWAIN 2 route additionally hands the source the fake manager's entry point before opening it.
 */
#include "support/ds_harness.h"

#include <string.h>

std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // The trailing separator is kept so callers can append a bare file name: "C:\t\a.exe" gives
    // "C:\t\". With no separator, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

bool LoadDataSource(DsSession* session)
{
    return LoadDataSourceFrom(session, ProgramFolder() + "QLTWAIN.ds");
}

bool LoadDataSourceFrom(DsSession* session, const std::string& path)
{
    session->module = LoadLibraryA(path.c_str());
    if (session->module == nullptr)
        return false;
    session->entry = reinterpret_cast<DSENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(session->module, "DS_Entry")));
    session->app = {};
    session->app.Id = 1;
    session->app.ProtocolMajor = 2;
    session->app.ProtocolMinor = 0;
    session->app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    strcpy(session->app.ProductName, "Test Application");
    // When only DS_Entry is missing, the module stays loaded and entry stays null;
    // UnloadDataSource still releases it.
    return session->entry != nullptr;
}

void UnloadDataSource(DsSession* session)
{
    if (session->module != nullptr)
        FreeLibrary(session->module);
    session->module = nullptr;
    session->entry = nullptr;
}

TW_UINT16 CallSource(DsSession& session, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                     TW_MEMREF data)
{
    return session.entry(&session.app, DG, DAT, MSG, data);
}

TW_UINT16 ReadConditionCode(DsSession& session)
{
    // Both fields start at 0xFFFF, so a source that reports success without filling the record
    // gives the same answer as a failed call.
    TW_STATUS status = {0xFFFF, 0xFFFF};
    if (CallSource(session, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
        return 0xFFFF;
    return status.ConditionCode;
}

TW_UINT16 OpenSource(DsSession& session)
{
    session.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &session.source);
    // The Id is set after MSG_GET because that call fills the same identity and could overwrite
    // it.
    session.source.Id = 2;
    return CallSource(session, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &session.source);
}

TW_UINT16 CloseSource(DsSession& session)
{
    return CallSource(session, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.source);
}

bool LoadFakeDsm(FakeDsm* dsm)
{
    dsm->module = LoadLibraryA((ProgramFolder() + "fakedsm\\TWAIN_32.DLL").c_str());
    if (dsm->module == nullptr)
        return false;
    // Missing exports come back as null here and are caught together by the final check.
    auto find = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(dsm->module, name));
    };
    dsm->callCount = reinterpret_cast<FakeDsmCallCountProc>(find("FakeDsmCallCount"));
    dsm->call = reinterpret_cast<FakeDsmCallProc>(find("FakeDsmCall"));
    dsm->reset = reinterpret_cast<FakeDsmResetProc>(find("FakeDsmReset"));
    dsm->setHook = reinterpret_cast<FakeDsmSetHookProc>(find("FakeDsmSetHook"));
    dsm->entryPoint = reinterpret_cast<FakeDsmEntryPointProc>(find("FakeDsmEntryPoint"));
    // The source must reach this module when it asks for TWAIN_32.DLL by name.
    return dsm->callCount && dsm->call && dsm->reset && dsm->setHook && dsm->entryPoint &&
           GetModuleHandleA("TWAIN_32.DLL") == dsm->module;
}

// The pointer gives the filter three settings: null counts calls by either route, while a pointer
// to true or false keeps only the calls whose viaEntryPoint flag matches.
static int CountMatching(const FakeDsm& dsm, TW_UINT16 MSG, const bool* viaEntryPoint)
{
    int count = 0;
    for (int i = 0; i < dsm.callCount(); ++i) {
        const DsmCall* call = dsm.call(i);
        if (call->DG == DG_CONTROL && call->DAT == DAT_NULL && call->MSG == MSG &&
            (viaEntryPoint == nullptr || call->viaEntryPoint == *viaEntryPoint))
            ++count;
    }
    return count;
}

int CountNotifications(const FakeDsm& dsm, TW_UINT16 MSG)
{
    return CountMatching(dsm, MSG, nullptr);
}

int CountNotifications(const FakeDsm& dsm, TW_UINT16 MSG, bool viaEntryPoint)
{
    return CountMatching(dsm, MSG, &viaEntryPoint);
}

TW_UINT16 SetEntryPoint(DsSession& session, const FakeDsm& dsm)
{
    TW_ENTRYPOINT entryPoint = {};
    dsm.entryPoint(&entryPoint);
    TW_UINT16 result = CallSource(session, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entryPoint);
    // The manager's record need not outlive the call (volatile: the
    // compiler must not drop the stores).
    volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(&entryPoint);
    for (size_t i = 0; i < sizeof(entryPoint); ++i)
        bytes[i] = 0xCD;
    return result;
}

TW_UINT16 OpenSourceAsTwain2(DsSession& session, const FakeDsm& dsm)
{
    session.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &session.source);
    // DF_DS2 is read from the identity just fetched, so MSG_GET has to come first.
    // Short-circuiting means a source without that flag is never sent an entry point, and after
    // either refusal MSG_OPENDS is not sent.
    if ((session.source.SupportedGroups & DF_DS2) == 0 ||
        SetEntryPoint(session, dsm) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    session.source.Id = 2;
    return CallSource(session, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &session.source);
}
