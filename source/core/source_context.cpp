/*
 * Holds the shared state record with its starting values, the lists of states a request may be
 * admitted in, and the helpers that test the state and record a failure.
 */
#include "core/source_context.h"

// Values are matched to fields by position, so their order must follow the struct's declaration.
SourceContext sourceContext = {
    StateClosed,  // state
    TWCC_SUCCESS, // conditionCode
    0,            // conditionReserved
    {},           // appIdentity
    {},           // sourceIdentity
    nullptr,      // moduleInstance
    nullptr,      // instanceMutex
    nullptr,      // messageWindow
    nullptr,      // engineWindow
    nullptr,      // engineLibrary
    0,            // gdiplusToken
    0,            // scannerType
    nullptr,      // pageArrivedEvent
    0,            // arrivedPageIndex
    1,            // scanEndFlag: no job in progress
    0,            // xferReadySent
    0,            // imageWidth
    0,            // imageLength
    nullptr,      // transferDib
    0,            // engineClosed
    0,            // jobEndAnswered
    {},           // managerEntryPoint
};

// The closing 0 cannot be mistaken for a state, as those run from 300 to 700.
const TW_INT32 StatesOpenToXferReady[] = {StateOpen, StateEnabled, StateXferReady, 0};
const TW_INT32 StatesOpenToTransferring[] = {StateOpen, StateEnabled, StateXferReady,
                                             StateTransferring, 0};
const TW_INT32 StatesEnabledToTransferring[] = {StateEnabled, StateXferReady,
                                                StateTransferring, 0};
const TW_INT32 StatesXferReadyToTransferring[] = {StateXferReady, StateTransferring, 0};

TW_UINT16 FailWith(TW_UINT16 conditionCode)
{
    sourceContext.conditionCode = conditionCode;
    return TWRC_FAILURE;
}

bool StateIsOneOf(const TW_INT32* states)
{
    // In state 500, the list 600, 700, 0 is walked to its 0 and gives false; without that 0 the
    // loop would run past the array.
    for (; *states != 0; ++states) {
        if (*states == sourceContext.state)
            return true;
    }
    return false;
}
