// Window messages exchanged with the scanner UI engine. The engine is built
// separately, so these values are a contract and never change.
#pragma once

#include <windows.h>

// UI engine to the source's message window.
const UINT PageArrivedMessage = WM_USER + 100;   // WPARAM page number, LPARAM end flag
const UINT EngineClosedMessage = WM_USER + 110;  // the engine's dialog was closed

// Source to the engine's dialog.
const UINT NextPageRequest = WM_USER + 200;      // LPARAM: address of a 32-bit 0
const UINT JobDoneMessage = WM_USER + 220;       // the source is done with the job
const UINT XferFailedMessage = WM_USER + 230;    // a transfer of the page failed
// WM_COMMAND with IDOK closes the engine's dialog.

// End flag of PageArrivedMessage: the engine has no further pages.
const LPARAM ScanEndFlagLastPage = 1;

// Sends a message to the engine's dialog; does nothing without a live one.
LRESULT SendToEngine(UINT message, WPARAM wParam, LPARAM lParam);

// One trace line for a message of the contract, by name, going the way
// direction says.
void TraceEngineMessage(const char* direction, UINT message, WPARAM wParam, LPARAM lParam);
