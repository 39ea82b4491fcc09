// The application's window and message loop: every message goes through
// DAT_EVENT / MSG_PROCESSEVENT, which is how the source manager tells us of
// MSG_XFERREADY and MSG_CLOSEDSREQ.
#pragma once

#include <windows.h>

struct SourceEvents {
    bool xferReady;
    bool closeRequested;
};

extern SourceEvents sourceEvents;

// The hidden parent window handed to the manager and the source.
HWND CreateParentWindow();
void DestroyParentWindow(HWND window);

// Handles every waiting message, waiting at most waitMs for the first.
void PumpSourceEvents(DWORD waitMs);
