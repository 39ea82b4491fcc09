/*
 * Passes the triplet of each DSM_Entry call to the registered listener, if there is one, and
 * answers TWRC_SUCCESS.
 */
#include "bench_dsm.h"

static BenchDsmListener listener = nullptr;

extern "C" TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 DG, TW_UINT16 DAT,
                                      TW_UINT16 MSG, TW_MEMREF)
{
    if (listener)
        listener(DG, DAT, MSG);
    return TWRC_SUCCESS;
}

extern "C" void BenchDsmListen(BenchDsmListener newListener)
{
    listener = newListener;
}
