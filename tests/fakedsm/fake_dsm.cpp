/*
 * Keeps a static list of the calls that arrive through two entries, and answers each with success.
 * Both entries lead into Record, which stores a copy of the call and then runs the hook, if one is
 * set. Tests read the list, set the hook and fetch the second entry through the extern "C"
 * functions at the end.
 */
#include "fakedsm/fake_dsm.h"

#include <vector>

static std::vector<DsmCall> calls;
static DsmHook hook = nullptr;

static TW_UINT16 Record(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 DG,
                        TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data, bool viaEntryPoint)
{
    DsmCall call = {};
    call.hadOrigin = origin != nullptr;
    call.hadDestination = destination != nullptr;
    // A null identity leaves the zeroed copy in place, so only the two flags above tell it from an
    // identity full of zeros.
    if (origin)
        call.origin = *origin;
    if (destination)
        call.destination = *destination;
    call.DG = DG;
    call.DAT = DAT;
    call.MSG = MSG;
    call.data = data;
    call.viaEntryPoint = viaEntryPoint;
    calls.push_back(call);
    // The pointer leads into the vector and holds only until the next push_back or clear.
    if (hook)
        hook(&calls.back());
    return TWRC_SUCCESS;
}

// The manager's export, which a 1.x source finds in TWAIN_32.DLL.
extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination,
                                      TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                      TW_MEMREF data)
{
    return Record(origin, destination, DG, DAT, MSG, data, false);
}

// The entry a TWAIN 2 manager hands over with DAT_ENTRYPOINT: a function
// of its own, so that the tests see which way a notification came.
static TW_UINT16 WINAPI HandedOverEntry(pTW_IDENTITY origin, pTW_IDENTITY destination,
                                        TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                        TW_MEMREF data)
{
    return Record(origin, destination, DG, DAT, MSG, data, true);
}

// TWAINDSM's memory functions on Windows.
static TW_HANDLE WINAPI MemAllocate(TW_UINT32 size) { return GlobalAlloc(GPTR, size); }
static void WINAPI MemFree(TW_HANDLE handle) { GlobalFree(handle); }
// GPTR memory is fixed, so the handle is already the address and GlobalLock returns it unchanged.
static TW_MEMREF WINAPI MemLock(TW_HANDLE handle) { return GlobalLock(handle); }
static void WINAPI MemUnlock(TW_HANDLE handle) { GlobalUnlock(handle); }

extern "C" int FakeDsmCallCount() { return static_cast<int>(calls.size()); }
extern "C" const DsmCall* FakeDsmCall(int index) { return &calls.at(index); }
// Pointers got from FakeDsmCall end here; the hook stays set until FakeDsmSetHook replaces it.
extern "C" void FakeDsmReset() { calls.clear(); }
extern "C" void FakeDsmSetHook(DsmHook newHook) { hook = newHook; }
extern "C" void FakeDsmEntryPoint(TW_ENTRYPOINT* entryPoint)
{
    entryPoint->Size = sizeof(TW_ENTRYPOINT);
    entryPoint->DSM_Entry = HandedOverEntry;
    entryPoint->DSM_MemAllocate = MemAllocate;
    entryPoint->DSM_MemFree = MemFree;
    entryPoint->DSM_MemLock = MemLock;
    entryPoint->DSM_MemUnlock = MemUnlock;
}
