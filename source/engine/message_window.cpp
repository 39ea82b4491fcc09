#include "engine/message_window.h"

#include "engine/engine_messages.h"
#include "engine/notifications.h"
#include "core/source_context.h"
#include "pages/page_normalise.h"

static LRESULT OnPageArrived(WPARAM wParam, LPARAM lParam)
{
    sourceContext.arrivedPageIndex = static_cast<TW_INT32>(wParam);
    sourceContext.scanEndFlag = static_cast<TW_INT32>(lParam);
    // Also for the end flag; a page that cannot be prepared still arrives
    // and fails when it is transferred.
    ProcessArrivedPage(static_cast<TW_INT32>(wParam));
    SetEvent(sourceContext.pageArrivedEvent);
    if (sourceContext.scanEndFlag != ScanEndFlagLastPage)
        sourceContext.jobEndAnswered = 0;   // a page to offer again

    if (sourceContext.xferReadySent == 0) {
        if (sourceContext.scanEndFlag != 0) {
            // The job ended before a page was announced: nothing to transfer.
            SendToEngine(JobDoneMessage, 0, 0);
            SendToEngine(WM_COMMAND, IDOK, 0);
            return 0;
        }
        sourceContext.xferReadySent = 1;
        // The first page is taken without waiting; the wait after its
        // transfer is for the next page.
        ResetEvent(sourceContext.pageArrivedEvent);
        NotifyXferReady();
    }
    if (sourceContext.scanEndFlag == ScanEndFlagLastPage)
        sourceContext.xferReadySent = 0;   // the next job is announced again
    return 0;
}

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PageArrivedMessage:
        TraceEngineMessage("from the engine:", message, wParam, lParam);
        return OnPageArrived(wParam, lParam);
    case EngineClosedMessage:
        TraceEngineMessage("from the engine:", message, wParam, lParam);
        sourceContext.engineClosed = 1;
        NotifyCloseDSReq();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // The application's own loop must still see its quit request.
            PostQuitMessage(static_cast<int>(message.wParam));
            return true;
        }
        if (got == -1)
            return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return false;
}
