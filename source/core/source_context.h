// The process-wide record of the source's shared state, the TWAIN states
// it moves through, and the two small helpers every handler uses.
#pragma once

#include "core/twain.h"

// TWAIN state times 100.
const TW_INT32 StateClosed = 300;
const TW_INT32 StateOpen = 400;
const TW_INT32 StateEnabled = 500;
const TW_INT32 StateXferReady = 600;
const TW_INT32 StateTransferring = 700;

struct SourceContext {
    TW_INT32 state;
    TW_UINT16 conditionCode;
    TW_UINT16 conditionReserved;     // always 0; fills TW_STATUS.Reserved
    TW_IDENTITY appIdentity;
    TW_IDENTITY sourceIdentity;
    HINSTANCE moduleInstance;
    HANDLE instanceMutex;
    HWND messageWindow;
    HWND engineWindow;
    HMODULE engineLibrary;
    ULONG_PTR gdiplusToken;
    TW_INT32 scannerType;
    HANDLE pageArrivedEvent;
    TW_INT32 arrivedPageIndex;
    TW_INT32 scanEndFlag;
    TW_INT32 xferReadySent;
    TW_INT32 imageWidth;
    TW_INT32 imageLength;
    HGLOBAL transferDib;
    TW_INT32 engineClosed;           // the engine reported its dialog closed
    TW_INT32 jobEndAnswered;         // Count 0 was answered; cleared by the next page
    TW_ENTRYPOINT managerEntryPoint; // a TWAIN 2 manager's entry; all null when none
};

extern SourceContext sourceContext;

// Records the condition code and answers TWRC_FAILURE.
TW_UINT16 FailWith(TW_UINT16 conditionCode);

// True when the current state is one of the given ones (a list closed by 0).
bool StateIsOneOf(const TW_INT32* states);

// Common admitted-state lists.
extern const TW_INT32 StatesOpenToXferReady[];      // 400, 500, 600
extern const TW_INT32 StatesOpenToTransferring[];   // 400 to 700
extern const TW_INT32 StatesEnabledToTransferring[];// 500 to 700
extern const TW_INT32 StatesXferReadyToTransferring[]; // 600, 700
