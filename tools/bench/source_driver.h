// Plays the source manager and the application for the bench: loads the
// bench's TWAIN_32.DLL and the built source, drives DS_Entry, runs the
// application's message loop, and watches the source's message window and
// the engine's dialog so that the page-arrival work and the engine's own
// work can be told apart from the triplets around them.
#pragma once

#include <string>
#include <vector>

#include "core/twain.h"
#include "gdiplus_counter.h"

struct SourceLink {
    HMODULE module;
    DSENTRYPROC entry;
    TW_IDENTITY app;
    TW_IDENTITY source;
    HWND appWindow;   // hParent at MSG_ENABLEDS
};

// The bench's TWAIN_32.DLL beside the program, loaded by full path so the
// source's lookup of TWAIN_32.DLL by name finds it.
bool LoadBenchDsm(std::string* error);
bool LoadSource(const std::string& path, SourceLink* link, std::string* error);

TW_UINT16 CallSource(SourceLink& link, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                     TW_MEMREF data);
// DAT_STATUS: the condition code after a failure.
TW_UINT16 ConditionCode(SourceLink& link);

// MSG_OPENDS, then ICAP_XFERMECH set to the mechanism where the source has it.
bool OpenSource(SourceLink& link, TW_UINT16 xferMech, std::string* error);
bool EnableSource(SourceLink& link, std::string* error);
void DisableAndCloseSource(SourceLink& link);

// Runs the application's loop (every message to the source first) until
// the source has sent MSG_XFERREADY; false on time-out.
bool PumpUntilXferReady(SourceLink& link, DWORD timeoutMs);

// One page-arrival message as the source's window procedure handled it.
struct ArrivalRecord {
    WPARAM page;
    bool lastFlag;        // end flag 1: the job is over, no page
    double ms;
    double peakBytes;     // working set above its value at the message
    GdiplusCounts calls;
};

// Watches the source's message window and the engine's dialog of the
// enabled session; false when either cannot be found.
bool WatchSessionWindows();
const std::vector<ArrivalRecord>& Arrivals();
// Milliseconds the engine spent so far on NextPageRequest (writing the page).
double EngineRequestMs();
