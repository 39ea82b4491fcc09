// The simulated UI engine inside the test's Wine prefix: installs it where
// the source loads it from, writes its job file, reads its log, and cleans
// the page folder. EngineSessionTest gives a test all of it plus a scanner
// list, the fake source manager and a loaded source.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_messages.h"
#include "prefix/prefix_files.h"
#include "support/ds_harness.h"

// The engine's dialog window class, and the message that starts a job.
extern const char engineDialogClass[];
const UINT EngineScanMessage = WM_USER + 1;


// Copies the built engine from the test program's folder; clears its log
// and job file.
bool InstallEngine();
// Removes the engine, its job file, its log and its folder.
void RemoveEngine();

// Writes job.ini beside the engine (the INI text as given).
void WriteJobFile(const std::string& iniText);
// A job that starts at once and whose pages are copies of the given files
// (paths, or names in the engine's folder); extra goes into its [Job].
std::string JobOfFiles(const std::vector<std::string>& files, const std::string& extra = "");
// The engine's log, one entry per line; empty when there is none.
std::vector<std::string> ReadEngineLog();
// True when the log holds this line.
bool EngineLogHas(const std::string& line);
// How many times the log holds this line.
int EngineLogCount(const std::string& line);

// Deletes the page folder and everything in it.
void CleanPageFolder();

HWND FindEngineDialog();
HWND FindMessageWindow();

// Runs an application's loop for up to timeoutMs: every message goes to the
// source as MSG_PROCESSEVENT first, then, if not the source's, is dispatched.
// Returns as soon as done() is true; false on time-out.
template <typename Done> bool PumpUntil(DsSession& ds, Done done, DWORD timeoutMs = 5000);
// Dispatches what is waiting for the given time.
void PumpFor(DsSession& ds, DWORD milliseconds);
// Passes one message to the source as MSG_PROCESSEVENT; returns its code.
TW_UINT16 ProcessEvent(DsSession& ds, MSG* message, TW_UINT16* twMessage = nullptr);

// Asks the engine's dialog for the next page, as the source does.
void SendNextPageRequest();

// The recorded notification calls with this message, in order.
std::vector<DsmCall> Notifications(const FakeDsm& dsm, TW_UINT16 MSG);

// While installed, every MSG_XFERREADY the fake manager receives asks the
// source for DAT_IMAGEINFO (served only in state 600) and records the code.
void ProbeStateAtXferReady(FakeDsm& dsm, DsSession* ds);
const std::vector<TW_UINT16>& XferReadyProbes();

// Scanner type 4 settings, the engine installed (no job file yet), the fake
// manager loaded and reset, and the source loaded but not opened; TearDown
// disables, closes and removes it all.
class EngineSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // MSG_ENABLEDS / MSG_DISABLEDS with no parent window.
    TW_UINT16 Enable(TW_BOOL showUI = FALSE);
    TW_UINT16 Disable();

    DsSession ds;
    FakeDsm dsm;
    bool loadFakeDsm = true;   // a test without any source manager clears it
};

template <typename Done> bool PumpUntil(DsSession& ds, Done done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        bool any = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (ProcessEvent(ds, &message) != TWRC_DSEVENT) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (done())
                return true;
        }
        if (!any)
            Sleep(5);
    }
    return true;
}
