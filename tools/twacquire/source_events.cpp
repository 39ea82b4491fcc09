// Message loop and hidden window. Messages that the source dispatches
// itself while it waits for a page reach our window procedure without
// passing our loop, so the procedure hands them to the manager as well.
#include "source_events.h"

#include "manager_link.h"
#include "core/twain.h"

SourceEvents sourceEvents;

namespace {

const char parentClassName[] = "twacquireParent";
bool dispatchingOwnMessage = false;

// True when the source (through the manager) claimed the message.
bool PassToSource(MSG* message)
{
    if (!managerLink.sourceEnabled)
        return false;
    TW_EVENT event = {message, MSG_NULL};
    if (CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) != TWRC_DSEVENT)
        return false;
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        sourceEvents.xferReady = true;
        break;
    case MSG_CLOSEDSREQ:
    case MSG_CLOSEDSOK:
        sourceEvents.closeRequested = true;
        break;
    case MSG_NULL:
        break;
    default:   // nothing else is for the application
        break;
    }
    return true;
}

LRESULT CALLBACK ParentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!dispatchingOwnMessage) {
        MSG dispatched = {window, message, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {0, 0}};
        if (PassToSource(&dispatched))
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

HWND CreateParentWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ParentWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = parentClassName;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, parentClassName, "twacquire", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           CW_USEDEFAULT, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void DestroyParentWindow(HWND window)
{
    if (window != nullptr)
        DestroyWindow(window);
    UnregisterClassA(parentClassName, GetModuleHandleA(nullptr));
}

void PumpSourceEvents(DWORD waitMs)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (PassToSource(&message))
            continue;
        TranslateMessage(&message);
        dispatchingOwnMessage = true;
        DispatchMessageA(&message);
        dispatchingOwnMessage = false;
    }
}
