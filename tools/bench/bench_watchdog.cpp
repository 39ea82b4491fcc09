/*
 * Runs a thread that polls the time since the last noted progress and ends the process with code 3
 * once the limit is reached. NoteProgress restarts that clock and stores the two names the message
 * prints.
 */
#include "bench_watchdog.h"

#include <stdio.h>
#include <windows.h>

namespace {

const DWORD checkIntervalMs = 200;
const UINT stuckExitCode = 3;

DWORD limitMs = 0;
volatile LONG lastProgressTick = 0;
const char* volatile caseNow = "";
const char* volatile stepNow = "";

DWORD WINAPI Watch(void*)
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - static_cast<DWORD>(lastProgressTick) < limitMs)
        Sleep(checkIntervalMs);
    fflush(stdout);
    fprintf(stderr, "ql_bench: gave up after %lu s without progress: %s %s\n",
            static_cast<unsigned long>(limitMs / 1000), caseNow, stepNow);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), stuckExitCode);
    return 0;
}

} // namespace

void StartWatchdog(unsigned limitSeconds)
{
    limitMs = limitSeconds * 1000;
    // Noted before the thread starts, since a tick of 0 would count the system's uptime as time
    // without progress.
    NoteProgress("", "starting");
    HANDLE thread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
    if (thread != nullptr)
        CloseHandle(thread);
}

void NoteProgress(const char* caseName, const char* step)
{
    // Only the pointers are kept, so the strings must outlive their use by the watching thread.
    caseNow = caseName;
    stepNow = step;
    InterlockedExchange(&lastProgressTick, static_cast<LONG>(GetTickCount()));
}
