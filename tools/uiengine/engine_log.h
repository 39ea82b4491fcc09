// The simulated engine's record of what it received and sent: one line per
// event, appended to engine.log beside the library, which tests read.
#pragma once

// Sets the folder the log lives in (ends with a backslash).
void SetLogFolder(const char* folder);
// Appends one formatted line.
void LogLine(const char* format, ...);
