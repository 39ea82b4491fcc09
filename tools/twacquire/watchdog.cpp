// A thread that ends the process when the main thread is stuck past the
// time limit, typically inside a source call that waits for a page.
#include "watchdog.h"

#include <stdio.h>

#include "options.h"

namespace {

const DWORD graceMs = 3000;
const DWORD shutdownGraceMs = 10000;   // disabling and closing in order
const DWORD checkIntervalMs = 100;

DWORD limitMs = 0;
volatile LONG lastProgressTick = 0;
volatile LONG deadlineSpanMs = 0;   // from lastProgressTick to the watchdog's deadline

DWORD Elapsed()
{
    return GetTickCount() - static_cast<DWORD>(lastProgressTick);
}

DWORD WINAPI WatchdogThread(void*)
{
    while (Elapsed() < static_cast<DWORD>(deadlineSpanMs))
        Sleep(checkIntervalMs);
    fflush(stdout);
    fprintf(stderr, "twacquire: gave up: nothing arrived from the source within %lu s "
                    "(a call into the source did not return)\n", limitMs / 1000);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), ExitTimedOut);
    return 0;
}

} // namespace

void StartWatchdog(unsigned timeoutSeconds)
{
    limitMs = timeoutSeconds * 1000;
    InterlockedExchange(&deadlineSpanMs, static_cast<LONG>(limitMs + graceMs));
    NoteProgress();
    HANDLE thread = CreateThread(nullptr, 0, WatchdogThread, nullptr, 0, nullptr);
    if (thread != nullptr)
        CloseHandle(thread);
}

void NoteProgress()
{
    InterlockedExchange(&lastProgressTick, static_cast<LONG>(GetTickCount()));
}

DWORD MillisecondsLeft()
{
    DWORD elapsed = Elapsed();
    return elapsed >= limitMs ? 0 : limitMs - elapsed;
}

void ArmShutdownDeadline()
{
    NoteProgress();
    InterlockedExchange(&deadlineSpanMs, static_cast<LONG>(shutdownGraceMs));
}
