// The application's link to the TWAIN source manager: the loaded
// TWAIN_32.DLL, the identities, and the calls through DSM_Entry.
#pragma once

#include <string>

#include "core/twain.h"

struct ManagerLink {
    HMODULE library;
    DSMENTRYPROC entry;
    TW_IDENTITY app;       // our identity, the origin of every call
    TW_IDENTITY source;    // the opened source, as the manager completed it
    HWND parentWindow;     // given at MSG_OPENDSM and MSG_ENABLEDS
    bool managerOpen;
    bool sourceOpen;
    bool sourceEnabled;
};

extern ManagerLink managerLink;

// Loads TWAIN_32.DLL by its plain name and finds DSM_Entry.
bool LoadManager(std::string* error);
void UnloadManager();

// A triplet addressed to the manager itself (no destination).
TW_UINT16 CallManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);
// A triplet addressed to the opened source.
TW_UINT16 CallSource(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data);

const TW_UINT16 NoConditionCode = 0xFFFF;   // DAT_STATUS itself failed

// DAT_STATUS / MSG_GET, from the source when fromSource, else the manager.
TW_UINT16 ReadConditionCode(bool fromSource);
// The condition code's TWAIN name.
const char* ConditionText(TW_UINT16 code);

// Prints "twacquire: WHAT failed ..." with the return code and the
// condition code that DAT_STATUS reports (from the source when toSource).
void ReportFailure(const char* what, TW_UINT16 returnCode, bool toSource);
// Prints "twacquire: TEXT" for a failure that has no TWAIN status.
void SayError(const std::string& text);

// The same with a condition code already read.
void ReportFailureCode(const char* what, TW_UINT16 returnCode, TW_UINT16 conditionCode);

// DAT_USERINTERFACE / MSG_DISABLEDS when the source is enabled; false
// (reported) when the source refused.
bool DisableSource();

// Closes whatever is still open, in reverse order: disable, close source,
// close manager. Safe to call at any point; false when a step failed.
bool ShutDownSession();
