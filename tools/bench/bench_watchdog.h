// Ends the bench when a call into the source does not come back (a page
// that never arrives, a wait that never ends), naming where it stuck.
#pragma once

void StartWatchdog(unsigned limitSeconds);
// The bench moved on: the case and the step it takes now.
void NoteProgress(const char* caseName, const char* step);
