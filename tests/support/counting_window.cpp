/*
 * Registers a window class whose procedure counts WM_APP messages and passes every message on to
 * DefWindowProcA. One global counter serves all windows of the class and is not reset here, so a
 * caller must zero it or compare it with an earlier reading.
 */
#include "support/counting_window.h"

int dispatchedAppMessages = 0;

namespace {

const char countingWindowClass[] = "QlTestCountingWindow";

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        ++dispatchedAppMessages;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

HWND CreateCountingWindow()
{
    // Registered once per process; a second registration fails harmlessly.
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = countingWindowClass;
    RegisterClassExA(&windowClass);
    return CreateWindowExA(0, countingWindowClass, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
