// A stand-in for the source manager: records every DSM_Entry call so that
// tests can see the notifications the source sends. As a TWAIN 2 manager
// it also hands out an entry point whose DSM_Entry is not the export.
#pragma once

#include "core/twain.h"

struct DsmCall {
    TW_IDENTITY origin;
    TW_IDENTITY destination;
    bool hadOrigin;
    bool hadDestination;
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    TW_MEMREF data;
    bool viaEntryPoint;   // through the handed-over entry, not the export
};

// Called inside DSM_Entry, after the call is recorded.
typedef void (*DsmHook)(const DsmCall* call);

extern "C" {
typedef int (*FakeDsmCallCountProc)();
typedef const DsmCall* (*FakeDsmCallProc)(int index);
typedef void (*FakeDsmResetProc)();
typedef void (*FakeDsmSetHookProc)(DsmHook hook);
typedef void (*FakeDsmEntryPointProc)(TW_ENTRYPOINT* entryPoint);
}
