#pragma once

#include <windows.h>

// Hidden windows of the test's thread that count the WM_APP messages
// dispatched to them: what a message pump hands out can be seen.
extern int dispatchedAppMessages;

// Null when the window cannot be made; destroy it with DestroyWindow.
HWND CreateCountingWindow();
