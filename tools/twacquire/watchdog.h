// The time limit: no page (or strip) for longer than the limit ends the
// program, even while the main thread is held inside the source.
#pragma once

#include <windows.h>

// Arms the limit from now on. The watchdog thread acts only a grace period
// after the limit, so that the main thread can end in order when it can.
void StartWatchdog(unsigned timeoutSeconds);
// Something arrived: the limit starts again.
void NoteProgress();
// Milliseconds until the limit; 0 once it has passed.
DWORD MillisecondsLeft();
// The main thread is about to shut down: allow it a short while for that.
void ArmShutdownDeadline();
