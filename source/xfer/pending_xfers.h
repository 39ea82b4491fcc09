// The pending-transfer triplet that ends a transfer and walks the UI engine
// through the job, and the wait for the engine's next page that both
// transfer mechanisms rely on.
#pragma once

#include "core/triplet.h"

TW_UINT16 PendingXfersMsg(TripletCall* call);      // DG_CONTROL / DAT_PENDINGXFERS

// Waits, dispatching the thread's messages, until the next page-arrival
// message has been handled or no further page can come. True when a
// page-arrival message ended the wait.
bool WaitForPageArrival();
