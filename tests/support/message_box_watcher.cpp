/*
 * A worker thread polls the windows of the watched thread, sorts a visible dialog box by whether a
 * child window shows the warning text, counts it and posts IDOK to it. The two enumeration
 * callbacks hand their finding back through a pointer passed as LPARAM. The destructor sets the
 * stop flag and joins, so the worker does not outlive the counters it writes.
 */
#include "support/message_box_watcher.h"

#include <string.h>

namespace {

const char warningText[] = "TWAIN Driver is already running.";
const DWORD boxCloseTimeoutMs = 5000;
const DWORD watchIntervalMs = 10;

BOOL CALLBACK HasWarningText(HWND child, LPARAM found)
{
    char text[128] = "";
    GetWindowTextA(child, text, sizeof(text));
    if (strcmp(text, warningText) != 0)
        return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM box)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(box) = window;
    return FALSE;
}

} // namespace

MessageBoxWatcher::MessageBoxWatcher(DWORD thread) : watched(thread), worker([this] { Watch(); })
{
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    stop = true;
    worker.join();
}

void MessageBoxWatcher::Watch()
{
    while (!stop) {
        HWND box = nullptr;
        EnumThreadWindows(watched, FindBox, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) {
            bool warning = false;
            EnumChildWindows(box, HasWarningText, reinterpret_cast<LPARAM>(&warning));
            ++(warning ? warnings : others);
            // Posted, not sent, so the worker does not block on the watched thread's handling of
            // the message.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            // Count the next box only once this one is gone.
            DWORD start = GetTickCount();
            while (IsWindow(box) && GetTickCount() - start < boxCloseTimeoutMs)
                Sleep(5);
        }
        Sleep(watchIntervalMs);
    }
}
