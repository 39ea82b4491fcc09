#include "xfer/pending_xfers.h"

#include "engine/engine_messages.h"
#include "engine/message_window.h"
#include "core/source_context.h"
#include "xfer/transfer_dib.h"
#include "xfer/transfer_file.h"

namespace {

const DWORD pageWaitSlice = 500;   // ms between looks at the end of the job

// No further page will come: the engine ended the job, its dialog was
// closed (it may keep its window, hidden), or the engine is gone.
bool JobIsOver()
{
    return sourceContext.scanEndFlag == ScanEndFlagLastPage || sourceContext.engineClosed != 0 ||
           !IsWindow(sourceContext.engineWindow);
}

bool PageSignalled()
{
    HANDLE event = sourceContext.pageArrivedEvent;
    return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// One slice of the wait: messages are dispatched as soon as they come, so a
// page-arrival message is handled at once. True when the event is signalled.
bool WaitSlice()
{
    HANDLE event = sourceContext.pageArrivedEvent;
    DWORD handleCount = event != nullptr ? 1 : 0;
    DWORD start = GetTickCount();
    bool quitWaiting = false;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= pageWaitSlice)
            return false;
        if (quitWaiting) {
            // The quit request left for the application makes input look
            // waiting all the time: the rest of the slice waits on the event.
            DWORD rest = pageWaitSlice - elapsed;
            if (handleCount == 0) {
                Sleep(rest);
                return false;
            }
            return WaitForSingleObject(event, rest) == WAIT_OBJECT_0;
        }
        DWORD woke = MsgWaitForMultipleObjectsEx(handleCount, &event, pageWaitSlice - elapsed,
                                                 QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handleCount == 1 && woke == WAIT_OBJECT_0)
            return true;
        if (woke == WAIT_OBJECT_0 + handleCount) {
            quitWaiting = PumpMessages();
            if (PageSignalled())
                return true;
        } else if (woke == WAIT_FAILED && handleCount == 1) {
            handleCount = 0;   // an unusable event: wait for messages alone
        } else {
            return false;
        }
    }
}

void WriteCount(TW_PENDINGXFERS* pending, bool jobOver)
{
    if (jobOver) {
        pending->Count = 0;
        SendToEngine(JobDoneMessage, 0, 0);
        sourceContext.jobEndAnswered = 1;
    } else {
        pending->Count = 1;
    }
}

// A page that arrived is offered even when the engine closed its dialog
// right after sending it; only the end flag takes it away.
bool JobOverAfterWait(bool pageArrived)
{
    return sourceContext.scanEndFlag == ScanEndFlagLastPage || (!pageArrived && JobIsOver());
}

void RequestNextPage()
{
    // The engine may write through the address; its answer is not read.
    TW_UINT32 unused = 0;
    SendToEngine(NextPageRequest, 0, reinterpret_cast<LPARAM>(&unused));
}

// MSG_ENDXFER and MSG_RESET: only with a page ready or in transfer (600, 700).
TW_UINT16 EndTransferInProgress(const TW_PENDINGXFERS* pending)
{
    if (!StateIsOneOf(StatesXferReadyToTransferring))
        return FailWith(TWCC_SEQERROR);
    if (pending == nullptr)
        return FailWith(TWCC_BADVALUE);
    EndTransfer();
    RemoveEarlierTransferFile();
    return TWRC_SUCCESS;
}

} // namespace

bool WaitForPageArrival()
{
    // A signalled event ends the wait before any end of the job is looked at.
    bool pageArrived = WaitSlice();
    while (!pageArrived && !JobIsOver()) {
        PumpMessages();
        pageArrived = WaitSlice();
    }
    if (sourceContext.pageArrivedEvent != nullptr)
        ResetEvent(sourceContext.pageArrivedEvent);
    return pageArrived;
}

// DG_CONTROL / DAT_PENDINGXFERS
TW_UINT16 PendingXfersMsg(TripletCall* call)
{
    TW_PENDINGXFERS* pending = static_cast<TW_PENDINGXFERS*>(call->data);
    switch (call->MSG) {
    case MSG_GET:
        if (!StateIsOneOf(StatesOpenToTransferring))
            return FailWith(TWCC_SEQERROR);
        if (pending == nullptr)
            return FailWith(TWCC_BADVALUE);
        if (sourceContext.jobEndAnswered != 0) {
            pending->Count = 0;
            return TWRC_SUCCESS;
        }
        // Nothing was asked of the engine, so nothing is waited for: the
        // answer is the job as it stands. A stale signal is taken away.
        if (PageSignalled())
            ResetEvent(sourceContext.pageArrivedEvent);
        WriteCount(pending, sourceContext.scanEndFlag == ScanEndFlagLastPage);
        return TWRC_SUCCESS;
    case MSG_ENDXFER:
        // In 600 the pending page is skipped; before a page there is none.
        if (EndTransferInProgress(pending) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        // The job was over when Count 0 was answered: the engine owes nothing.
        if (sourceContext.jobEndAnswered != 0) {
            pending->Count = 0;
        } else {
            RequestNextPage();
            WriteCount(pending, JobOverAfterWait(WaitForPageArrival()));
        }
        // Unless the application disabled the source from inside the wait.
        if (StateIsOneOf(StatesXferReadyToTransferring))
            sourceContext.state = StateXferReady;
        return TWRC_SUCCESS;
    case MSG_RESET:
        if (EndTransferInProgress(pending) != TWRC_SUCCESS)
            return TWRC_FAILURE;
        sourceContext.state = StateEnabled;
        pending->Count = 0;
        // The rest of the job is fetched and left untransferred.
        while (!JobIsOver()) {
            RequestNextPage();
            WaitForPageArrival();
        }
        SendToEngine(JobDoneMessage, 0, 0);
        sourceContext.jobEndAnswered = 1;
        return TWRC_SUCCESS;
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}
