// The hidden window through which the UI engine announces pages, and the
// pump that keeps the application's thread responsive while a handler waits.
#pragma once

#include <windows.h>

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dispatches every waiting message of the thread, then returns. True when
// it met a quit request, which it leaves in the queue again.
bool PumpMessages();
