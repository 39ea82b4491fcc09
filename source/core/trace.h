// The diagnostic trace an integrator switches on: with QLTWAIN_TRACE naming
// a file, every line is appended to it as it happens, from any thread;
// without it nothing is opened and each trace point costs one check.
#pragma once

#include "core/twain.h"

// The environment variable that names the trace file.
extern const char traceVariable[];

// Reads the variable and opens the file; once per load, before any line.
void StartTrace();
// Closes the file; the trace is off afterwards.
void StopTrace();
// True while a file takes the lines; code that only gathers what it would
// trace asks first.
bool TraceIsOn();

// One line of printf-style text (a trailing line break is dropped).
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
