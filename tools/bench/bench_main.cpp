// ql_bench: measures whole pages through a built QLTWAIN.ds against the
// floor of the same run (one read of the page's bitmap file into a fresh
// GlobalAlloc block). Prints figures; it is not a test and fails nothing.
//
//   ql_bench.exe [--samples N] [--case NAME] PATH\QLTWAIN.ds
//
// Needs the simulated engine installed in C:\windows\TWAIN_32\QLTWAIN\ and
// WINEDLLOVERRIDES=twain_32=n,b (scripts/bench does both).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_prefix.h"
#include "floor_meter.h"
#include "page_meter.h"

namespace {

const int defaultSamples = 5;
const int maxSamples = 50;

struct Options {
    int samples = defaultSamples;
    std::string onlyCase;
    std::string sourcePath;
};

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--samples" && i + 1 < argc) {
            options->samples = atoi(argv[++i]);
        } else if (argument == "--case" && i + 1 < argc) {
            options->onlyCase = argv[++i];
        } else if (!argument.empty() && argument[0] != '-' && options->sourcePath.empty()) {
            options->sourcePath = argument;
        } else {
            return false;
        }
    }
    return !options->sourcePath.empty() && options->samples >= 1 &&
           options->samples <= maxSamples;
}

const PageFloor* FloorOf(const std::vector<PageFloor>& floors, WORD bitCount)
{
    for (const PageFloor& floor : floors) {
        if (floor.bitCount == bitCount)
            return &floor;
    }
    return nullptr;
}

const char* ModeName(XferMode mode)
{
    return mode == XferMode::Native ? "native" : "memory";
}

struct PhaseRow {
    const char* label;
    double ms;
    double peakArrays;   // negative: not measured
    double decodes;
    double failedLoads;
    double encodes;
};

PhaseRow Summarise(const char* label, const std::vector<PhaseSample>& samples,
                   double pixelBytes)
{
    std::vector<double> ms, peak, decodes, failed, encodes;
    for (const PhaseSample& sample : samples) {
        ms.push_back(sample.ms);
        peak.push_back(sample.peakBytes / pixelBytes);
        decodes.push_back(sample.calls.decodes);
        failed.push_back(sample.calls.failedLoads);
        encodes.push_back(sample.calls.encodes);
    }
    bool measured = !samples.empty() && samples.front().peakBytes >= 0;
    return {label, Median(ms), measured ? Median(peak) : -1.0, Median(decodes), Median(failed),
            Median(encodes)};
}

// The source's whole share of a page: the MSG_ENDXFER that brought it, its
// arrival and its transfer (samples of the same index belong to one page).
std::vector<PhaseSample> PageTotals(const CaseResult& result)
{
    std::vector<PhaseSample> totals;
    size_t count = result.phases[PhaseArrival].size();
    for (int phase = 0; phase < PhaseCount; ++phase)
        count = result.phases[phase].size() < count ? result.phases[phase].size() : count;
    for (size_t i = 0; i < count; ++i) {
        PhaseSample total = {0.0, -1.0, {0, 0, 0}};
        for (int phase = 0; phase < PhaseCount; ++phase) {
            const PhaseSample& sample = result.phases[phase][i];
            total.ms += sample.ms;
            total.calls.decodes += sample.calls.decodes;
            total.calls.failedLoads += sample.calls.failedLoads;
            total.calls.encodes += sample.calls.encodes;
        }
        totals.push_back(total);
    }
    return totals;
}

void PrintRow(const BenchCase& benchCase, const PhaseRow& row, const PageFloor& floor,
              double nativeMs)
{
    char peak[16] = "     -";
    if (row.peakArrays >= 0)
        snprintf(peak, sizeof(peak), "%6.2f", row.peakArrays);
    char versusNative[16] = "       ";
    if (nativeMs > 0)
        snprintf(versusNative, sizeof(versusNative), "%7.2f", row.ms / nativeMs);
    char loads[24];
    snprintf(loads, sizeof(loads), "%g", row.decodes);
    if (row.failedLoads > 0)
        snprintf(loads, sizeof(loads), "%g (+%g failed)", row.decodes, row.failedLoads);
    printf("%-9s %-6s %-9s %8.2f %7.2f %8.2f %s %s  %-14s %g\n", benchCase.name,
           ModeName(benchCase.mode), row.label, row.ms, row.ms / floor.readMs,
           row.ms / floor.memcpyMs, versusNative, peak, loads, row.encodes);
}

void PrintExplanation(int samples, TW_UINT32 hookedSlots)
{
    printf("Each case: a job of %d A4 pages at %d dpi (%d x %d) from the simulated engine;\n"
           "page 1 warms up, figures are medians of pages 2-%d. Ratios are to the floor of\n"
           "this run for the same pixel array (a JFIF page: its 24-bit DIB).\n\n",
           samples + 1, pageDpi, pageWidth, pageHeight, samples + 1);
    printf("phases:\n"
           "  arrival  the source's window procedure on PageArrivedMessage (page processing),\n"
           "           timed around it; it runs inside the MSG_ENDXFER that asked for the page\n"
           "  native   DAT_IMAGENATIVEXFER / MSG_GET\n"
           "  memory   every DAT_IMAGEMEMXFER / MSG_GET of the page (the first prepares it),\n"
           "           one reused buffer of the source's preferred size\n"
           "  endxfer  DAT_PENDINGXFERS / MSG_ENDXFER less the engine's NextPageRequest (it\n"
           "           writes the next page) and less that page's arrival\n"
           "  page     the three above for one page\n"
           "columns: ms (median); x read, x memcpy: ms over the floor's; x native: memory\n"
           "  strips over the native transfer of the same page; peak: working set above its\n"
           "  value at the start of the phase, in pixel arrays (sampled about every ms, and\n"
           "  the process peak when the phase raised it; a native transfer's DIB counts);\n"
           "  loads, saves: the source's calls of GDI+ image loads that gave an image\n"
           "  (under Wine each decodes the whole image) and of image saves, per page\n"
           "  (%lu GDI+ import slots of the source counted)\n\n",
           static_cast<unsigned long>(hookedSlots));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        fprintf(stderr, "usage: ql_bench [--samples N] [--case NAME] PATH\\QLTWAIN.ds\n");
        return 2;
    }
    if (!EngineInstalled()) {
        fprintf(stderr, "ql_bench: the simulated engine is not installed in %s\n",
                EngineFolder().c_str());
        return 1;
    }
    // The source reads the scanner list when it is loaded, too.
    WriteScannerSettings(benchCases[0].scannerType, benchCases[0].invert);
    std::string error;
    SourceLink link;
    if (!LoadBenchDsm(&error) || !LoadSource(options.sourcePath, &link, &error)) {
        fprintf(stderr, "ql_bench: %s\n", error.c_str());
        return 1;
    }
    // The source imports GDI+ statically, so it is loaded with it.
    int hookedSlots = CountGdiplusCalls(link.module);
    if (!StartWorkingSetSampler())
        fprintf(stderr, "ql_bench: no working-set figures on this system\n");

    printf("QLTWAIN bench: %s\n\n", options.sourcePath.c_str());
    PrintExplanation(options.samples, hookedSlots);

    std::vector<PageFloor> floors;
    printf("floor (median of %d)  file bytes  read into fresh GlobalAlloc  memcpy of pixel array\n",
           options.samples);
    for (WORD bitCount : {24, 8, 1}) {
        PageFloor floor = {};
        if (!MeasureFloor(PageFolder(), bitCount, pageWidth, pageHeight, options.samples,
                          &floor)) {
            fprintf(stderr, "ql_bench: cannot measure the %u-bit floor in %s\n", bitCount,
                    PageFolder().c_str());
            return 1;
        }
        floors.push_back(floor);
        printf("  %2u-bit %9lu B  %10lu  %20.2f ms  %18.2f ms\n", bitCount,
               static_cast<unsigned long>(floor.pixelBytes),
               static_cast<unsigned long>(floor.fileBytes), floor.readMs, floor.memcpyMs);
    }
    CleanPageFolder();
    printf("\n%-9s %-6s %-9s %8s %7s %8s %7s %6s  %-14s %s\n", "case", "mode", "phase", "ms",
           "x read", "x memcpy", "x native", "peak", "loads", "saves");

    double nativeMs[benchCaseCount] = {};
    int failures = 0;
    for (size_t i = 0; i < benchCaseCount; ++i) {
        const BenchCase& benchCase = benchCases[i];
        if (!options.onlyCase.empty() && options.onlyCase != benchCase.name)
            continue;
        CaseResult result = RunCase(link, benchCase, options.samples);
        const PageFloor& floor = *FloorOf(floors, benchCase.bitCount);
        double pixelBytes = floor.pixelBytes;
        PhaseRow transfer = Summarise(ModeName(benchCase.mode), result.phases[PhaseTransfer],
                                      pixelBytes);
        // The native case of the same page comes just before its memory case.
        if (benchCase.mode == XferMode::Native)
            nativeMs[i] = transfer.ms;
        double versusNative =
            benchCase.mode == XferMode::Memory && i > 0 ? nativeMs[i - 1] : 0.0;
        PrintRow(benchCase, Summarise("arrival", result.phases[PhaseArrival], pixelBytes), floor,
                 0.0);
        PrintRow(benchCase, transfer, floor, versusNative);
        PrintRow(benchCase, Summarise("endxfer", result.phases[PhaseEndXfer], pixelBytes),
                 floor, 0.0);
        PrintRow(benchCase, Summarise("page", PageTotals(result), pixelBytes), floor, 0.0);
        if (benchCase.mode == XferMode::Memory)
            printf("%-9s %-6s %d strips per page\n", benchCase.name, ModeName(benchCase.mode),
                   result.stripsPerPage);
        if (!result.failure.empty()) {
            printf("%-9s %-6s FAILED: %s\n", benchCase.name, ModeName(benchCase.mode),
                   result.failure.c_str());
            ++failures;
        }
        fflush(stdout);
    }
    StopWorkingSetSampler();
    RemoveBenchFiles();
    return failures == 0 ? 0 : 1;
}
