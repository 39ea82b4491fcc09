// Plays the source manager for tests: loads the built QLTWAIN.ds, calls
// DS_Entry with an application's identity, reads DAT_STATUS after failures.
#pragma once

#include <string>

#include "fakedsm/fake_dsm.h"
#include "core/twain.h"

// Folder of the running test program (where the build puts QLTWAIN.ds).
std::string ProgramFolder();

struct DsSession {
    HMODULE module = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY app = {};      // the application's identity (origin)
    TW_IDENTITY source = {};   // the identity passed at MSG_OPENDS
};

// Loads the source; the application gets Id 1 and protocol 2.0.
bool LoadDataSource(DsSession* session);
// The same with the source file at `path` (an installed copy, for example).
bool LoadDataSourceFrom(DsSession* session, const std::string& path);
void UnloadDataSource(DsSession* session);

TW_UINT16 CallSource(DsSession& session, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                     TW_MEMREF data);
// DAT_STATUS MSG_GET: the condition code the source reports (and clears).
TW_UINT16 ReadConditionCode(DsSession& session);
// MSG_OPENDS with a source identity carrying Id 2, as the manager completes it.
TW_UINT16 OpenSource(DsSession& session);
TW_UINT16 CloseSource(DsSession& session);

// The fake source manager, loaded by full path so the source's plain-name
// lookup of TWAIN_32.DLL finds it.
struct FakeDsm {
    HMODULE module = nullptr;
    FakeDsmCallCountProc callCount = nullptr;
    FakeDsmCallProc call = nullptr;
    FakeDsmResetProc reset = nullptr;
    FakeDsmSetHookProc setHook = nullptr;
    FakeDsmEntryPointProc entryPoint = nullptr;
};
bool LoadFakeDsm(FakeDsm* dsm);
// Number of recorded DG_CONTROL / DAT_NULL calls with this message.
int CountNotifications(const FakeDsm& dsm, TW_UINT16 MSG);
// The same, counting only those through the handed-over entry (or only
// those through the export).
int CountNotifications(const FakeDsm& dsm, TW_UINT16 MSG, bool viaEntryPoint);

// As a TWAIN 2 manager opens a DF_DS2 source: DAT_ENTRYPOINT / MSG_SET
// with the fake manager's entry point, then MSG_OPENDS; a refused entry
// point refuses the open. The record passed is overwritten afterwards.
TW_UINT16 SetEntryPoint(DsSession& session, const FakeDsm& dsm);
TW_UINT16 OpenSourceAsTwain2(DsSession& session, const FakeDsm& dsm);
