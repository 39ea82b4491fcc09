// Clock and working-set meter for one phase of a page: elapsed time, and
// the highest working set seen while the phase ran, above the working set
// it started from.
#pragma once

#include <windows.h>

#include <vector>

double NowMs();

// The sampler thread looks at the working set about every millisecond
// while a phase runs; the process's own peak counts too when the phase
// raised it. One phase at a time.
bool StartWorkingSetSampler();
void StopWorkingSetSampler();
void BeginPeak();
// Bytes above the phase's starting working set (0 when it never rose).
double EndPeak();

double Median(std::vector<double> values);
