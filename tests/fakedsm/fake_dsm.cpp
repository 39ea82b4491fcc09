#include "fakedsm/fake_dsm.h"

#include <vector>

static std::vector<DsmCall> calls;
static DsmHook hook = nullptr;

extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination,
                                      TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                      TW_MEMREF data)
{
    DsmCall call = {};
    call.hadOrigin = origin != nullptr;
    call.hadDestination = destination != nullptr;
    if (origin)
        call.origin = *origin;
    if (destination)
        call.destination = *destination;
    call.DG = DG;
    call.DAT = DAT;
    call.MSG = MSG;
    call.data = data;
    calls.push_back(call);
    if (hook)
        hook(&calls.back());
    return TWRC_SUCCESS;
}

extern "C" int FakeDsmCallCount() { return static_cast<int>(calls.size()); }
extern "C" const DsmCall* FakeDsmCall(int index) { return &calls.at(index); }
extern "C" void FakeDsmReset() { calls.clear(); }
extern "C" void FakeDsmSetHook(DsmHook newHook) { hook = newHook; }
