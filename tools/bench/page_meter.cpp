/*
 * Measures time, and how far the process's working set rises during a phase. A background thread
 * waits on an event until BeginPeak sets it, then samples memory until EndPeak resets it. Both
 * sides raise one shared maximum, and EndPeak returns its distance from the baseline. Start the
 * sampler before the first phase, pair each BeginPeak with an EndPeak, and stop the sampler after
 * the last.
 */
#include "page_meter.h"

#include <psapi.h>

#include <algorithm>

// In kernel32 on every Windows the source supports and in Wine: no psapi.dll.
extern "C" BOOL WINAPI K32GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters,
                                               DWORD size);

namespace {

const DWORD sampleIntervalMs = 1;

struct Sampler {
    HANDLE thread;
    HANDLE wake;              // set while a phase runs
    volatile LONG stop;
    volatile LONG highest;    // working set in KiB, the most seen in this phase
    volatile LONG phase;      // odd while a phase runs; a sample of another phase is dropped
    SIZE_T baseline;
    SIZE_T peakBefore;
};

Sampler sampler = {};

PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

// Raises the maximum without a lock. If another thread changed it first, the exchange returns the
// newer value and the loop compares again: offering 600 against 500 while 550 arrives, it retries
// against 550 and stores 600.
void NoteWorkingSet(SIZE_T bytes)
{
    LONG kib = static_cast<LONG>(bytes / 1024);
    LONG seen = sampler.highest;
    while (kib > seen) {
        LONG was = InterlockedCompareExchange(&sampler.highest, kib, seen);
        if (was == seen)
            break;
        seen = was;
    }
}

DWORD WINAPI SampleWorkingSet(void*)
{
    while (!sampler.stop) {
        if (WaitForSingleObject(sampler.wake, INFINITE) != WAIT_OBJECT_0 || sampler.stop)
            break;
        // Read before the sample and compared after it, so a reading during which the phase
        // changed is dropped.
        LONG phase = sampler.phase;
        SIZE_T bytes = Counters().WorkingSetSize;
        if (phase == sampler.phase && (phase & 1) != 0)
            NoteWorkingSet(bytes);
        Sleep(sampleIntervalMs);
    }
    return 0;
}

} // namespace

double NowMs()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool StartWorkingSetSampler()
{
    // The counters start zeroed, so a zero here means they could not be read.
    if (Counters().WorkingSetSize == 0)
        return false;
    // A manual-reset event stays set after a wait, which lets the thread keep sampling until
    // EndPeak resets it.
    sampler.wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    sampler.thread = CreateThread(nullptr, 0, SampleWorkingSet, nullptr, 0, nullptr);
    return sampler.wake != nullptr && sampler.thread != nullptr;
}

void StopWorkingSetSampler()
{
    if (sampler.thread == nullptr)
        return;
    // Set before the event, so that a waiting thread sees it on waking and leaves its loop.
    sampler.stop = 1;
    SetEvent(sampler.wake);
    WaitForSingleObject(sampler.thread, INFINITE);
    CloseHandle(sampler.thread);
    CloseHandle(sampler.wake);
    sampler = {};
}

void BeginPeak()
{
    PROCESS_MEMORY_COUNTERS counters = Counters();
    sampler.baseline = counters.WorkingSetSize;
    sampler.peakBefore = counters.PeakWorkingSetSize;
    // Seeded before the phase number turns odd, so it cannot overwrite a sample of the new phase.
    sampler.highest = static_cast<LONG>(counters.WorkingSetSize / 1024);
    InterlockedIncrement(&sampler.phase);
    SetEvent(sampler.wake);
}

double EndPeak()
{
    ResetEvent(sampler.wake);
    InterlockedIncrement(&sampler.phase);
    PROCESS_MEMORY_COUNTERS counters = Counters();
    NoteWorkingSet(counters.WorkingSetSize);
    // A process peak above the one before the phase was reached in it.
    if (counters.PeakWorkingSetSize > sampler.peakBefore)
        NoteWorkingSet(counters.PeakWorkingSetSize);
    double highest = static_cast<double>(sampler.highest) * 1024.0;
    double baseline = static_cast<double>(sampler.baseline);
    // The maximum was cut to whole KiB, so without growth it can fall just below the baseline;
    // that gives 0.
    return highest > baseline ? highest - baseline : 0.0;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    // The list was passed by value, so the caller's order is kept.
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}
