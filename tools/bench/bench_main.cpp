// ql_bench: measures whole pages through a built QLTWAIN.ds against the
// floor of the same run (one read of the page's bitmap file into a fresh
// GlobalAlloc block). Prints figures; it is not a test and judges nothing.
//
//   ql_bench.exe [--samples N] [--case NAME] PATH\QLTWAIN.ds
//
// Needs the simulated engine installed in C:\windows\TWAIN_32\QLTWAIN\ and
// WINEDLLOVERRIDES=twain_32=n,b (scripts/bench does both).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <objidl.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "bench_cases.h"
#include "bench_prefix.h"
#include "bench_watchdog.h"
#include "floor_meter.h"
#include "page_meter.h"

namespace {

const int defaultSamples = 5;
const int maxSamples = 50;
const unsigned stuckLimitSeconds = 120;
// Has to name every bit count in benchCases, because main dereferences what FloorFileOf finds for
// a case.
const WORD floorBitCounts[] = {24, 8, 1};

struct Options {
    int samples = defaultSamples;
    std::string onlyCase;
    std::string sourcePath;
};

// Accepts the options and one path in any order. An option without its value, an unknown one or a
// second path ends in false, and so does a run without a path.
bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--samples" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, which the range check at the end turns
            // down.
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

// The medians of one phase of a case, in the units printed.
struct PhaseRow {
    // False if the case gave no sample of the phase; its times and counts are 0 then.
    bool measured;
    double ms;
    double peakArrays;   // negative: not measured for this phase
    double decodes;
    double failedLoads;
    double encodes;
};

// Table rows of a case: the three phases and the page as a whole.
enum Row { RowArrival, RowTransfer, RowEndXfer, RowPage, RowCount };
// The transfer row has no fixed label; PrintCase puts the mode's name there. The order follows
// enum Row.
const char* const rowLabels[RowCount] = {"arrival", nullptr, "endxfer", "page"};

struct CaseReport {
    const BenchCase* benchCase;
    double floorReadMs;    // medians of the floor taken during the case
    double floorCopyMs;
    PhaseRow rows[RowCount];
    // 0 for a native case, and where the native case before gave no transfer sample.
    double nativeTimesRead;   // the native transfer of the same page, for a memory case
    int stripsPerPage;
    unsigned long long pixelHash;
    bool pagesAlike;
    std::string failure;
};

const char* ModeName(XferMode mode)
{
    return mode == XferMode::Native ? "native" : "memory";
}

// Takes the median of each column by itself, so the figures of one row may come from different
// pages. Peaks are divided by the size of the pixel array: 52,199,040 bytes over an array of
// 26,099,520 give 2.00.
PhaseRow Summarise(const std::vector<PhaseSample>& samples, double pixelBytes)
{
    if (samples.empty())
        return {false, 0, -1, 0, 0, 0};
    std::vector<double> ms, peak, decodes, failed, encodes;
    for (const PhaseSample& sample : samples) {
        ms.push_back(sample.ms);
        peak.push_back(sample.peakBytes / pixelBytes);
        decodes.push_back(sample.calls.decodes);
        failed.push_back(sample.calls.failedLoads);
        encodes.push_back(sample.calls.encodes);
    }
    // The first sample alone decides; EndXferPhase and Sum give -1 in every sample, so those rows
    // have no peak.
    bool peakMeasured = samples.front().peakBytes >= 0;
    return {true, Median(ms), peakMeasured ? Median(peak) : -1.0, Median(decodes), Median(failed),
            Median(encodes)};
}

// The floor of the start of the run, for the table of floors.
struct PageFloor {
    FloorFile file;
    double readMs;
    double memcpyMs;
    double gdiplusLoadMs;
};

// One failed measurement, a negative time, makes the whole figure -1 rather than a median of fewer
// samples.
double MedianOfSamples(int samples, double (*measure)(const FloorFile&), const FloorFile& file)
{
    std::vector<double> values;
    for (int i = 0; i < samples; ++i) {
        double ms = measure(file);
        if (ms < 0)
            return -1.0;
        values.push_back(ms);
    }
    return Median(values);
}

bool MeasureFloor(WORD bitCount, int samples, PageFloor* floor)
{
    if (!WriteFloorFile(BenchFolder(), bitCount, pageWidth, pageHeight, &floor->file))
        return false;
    floor->readMs = MedianOfSamples(samples, TimeFloorRead, floor->file);
    floor->memcpyMs = MedianOfSamples(samples, TimeFloorCopy, floor->file);
    // Stays at -1 if GDI+ does not start. The load is only a reference, so that does not make the
    // floor fail.
    floor->gdiplusLoadMs = -1.0;
    Gdiplus::GdiplusStartupInput startup;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &startup, nullptr) == Gdiplus::Ok) {
        floor->gdiplusLoadMs = MedianOfSamples(samples, TimeGdiplusLoad, floor->file);
        Gdiplus::GdiplusShutdown(token);
    }
    return floor->readMs > 0 && floor->memcpyMs >= 0;
}

// The pointer goes into the vector, so it holds only until floors grows; main fills the vector
// before it looks anything up.
const FloorFile* FloorFileOf(const std::vector<PageFloor>& floors, WORD bitCount)
{
    for (const PageFloor& floor : floors) {
        if (floor.file.bitCount == bitCount)
            return &floor.file;
    }
    return nullptr;
}

CaseReport Report(const BenchCase& benchCase, const CaseResult& result, const FloorFile& floor,
                  double nativeTimesRead)
{
    CaseReport report = {};
    report.benchCase = &benchCase;
    // These are the floor samples taken between the phases of this case, not the ones from the
    // start of the run.
    report.floorReadMs = Median(result.floorReads);
    report.floorCopyMs = Median(result.floorCopies);
    report.nativeTimesRead = nativeTimesRead;
    report.stripsPerPage = result.stripsPerPage;
    report.pixelHash = result.pixelHash;
    report.pagesAlike = result.pagesAlike;
    report.failure = result.failure;
    double pixelBytes = floor.pixelBytes;
    report.rows[RowArrival] = Summarise(result.phases[PhaseArrival], pixelBytes);
    report.rows[RowTransfer] = Summarise(result.phases[PhaseTransfer], pixelBytes);
    report.rows[RowEndXfer] = Summarise(result.phases[PhaseEndXfer], pixelBytes);
    report.rows[RowPage] = Summarise(result.phases[PhasePage], pixelBytes);
    return report;
}

// A phase of 30 ms over a floor read of 20 ms gives 1.50. A floor of 0 or less gives 0 instead of
// a division by it.
double TimesRead(const CaseReport& report, Row row)
{
    return report.floorReadMs > 0 ? report.rows[row].ms / report.floorReadMs : 0.0;
}

void PrintSystem()
{
    typedef const char*(__cdecl * WineVersionProc)();
    // ntdll.dll exports wine_get_version only under Wine, so a null pointer means Windows. The
    // cast goes by way of void* because the two function types do not match.
    auto wineVersion = reinterpret_cast<WineVersionProc>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    printf("system: %s%s, %lu processors\n\n", wineVersion ? "Wine " : "Windows",
           wineVersion ? wineVersion() : "", static_cast<unsigned long>(system.dwNumberOfProcessors));
}

// The text describes how RunCase takes its samples and how PrintCase forms its columns; a change
// to either has to be made here as well.
void PrintExplanation(int samples, int countedSlots)
{
    printf("Each case: a job of %d A4 pages at %d dpi (%d x %d) from the simulated engine;\n"
           "page 1 warms up, figures are medians of pages 2-%d. Ratios are to the floor\n"
           "taken during the same case, once per page between the phases (a bitmap file of\n"
           "the case's depth; for a JFIF page, of its 24-bit DIB), so that a machine busy\n"
           "with other work weighs on both alike.\n\n",
           samples + 1, pageDpi, pageWidth, pageHeight, samples + 1);
    printf("phases:\n"
           "  arrival  the source's window procedure on PageArrivedMessage (the page's\n"
           "           processing), timed around it; it runs inside the MSG_ENDXFER that\n"
           "           asked for the page\n"
           "  native   DAT_IMAGENATIVEXFER / MSG_GET\n"
           "  memory   every DAT_IMAGEMEMXFER / MSG_GET of the page (the first prepares it),\n"
           "           into one reused buffer of the source's preferred size\n"
           "  endxfer  DAT_PENDINGXFERS / MSG_ENDXFER less the engine's NextPageRequest (it\n"
           "           writes the next page) and less that page's arrival\n"
           "  page     the three together: the source's whole share of one page\n"
           "columns: ms, the median; x read, x memcpy: ms over the case's floor; x native:\n"
           "  the memory strips' x read over the native transfer's x read for the same\n"
           "  page (the case before); peak: the working set above its value at the start\n"
           "  of the phase, in pixel arrays of the page (sampled about every ms, and the\n"
           "  process's peak when the phase raised it; a native transfer's DIB counts as\n"
           "  the application holds it; the heap reuses small blocks, so the 1-bit page's\n"
           "  peaks read low); loads, saves: the source's calls of GDI+ image loads that\n"
           "  gave an image (under Wine each decodes the whole image; failed loads in\n"
           "  brackets) and of image saves, per page, through %d of the source's import\n"
           "  slots of GDI+ (calls by other routes go uncounted)\n"
           "pixels: FNV-1a 64 of the rows as delivered (without padding, top row first,\n"
           "  colour as blue-green-red in both modes): alike in both modes of a page and\n"
           "  from run to run while the delivered pixels stay the same\n\n",
           countedSlots);
}

void PrintFloors(const std::vector<PageFloor>& floors, int samples)
{
    printf("floor at the start of the run (median of %d samples)\n", samples);
    printf("%-8s  %12s  %12s  %16s  %12s  %12s\n", "", "pixel array", "file", "one read into",
           "memcpy of", "GDI+ load");
    printf("%-8s  %12s  %12s  %16s  %12s  %12s\n", "", "bytes", "bytes", "a fresh block",
           "the pixels", "(reference)");
    for (const PageFloor& floor : floors) {
        // A GDI+ load that could not be timed shows as -1.00 ms.
        printf("  %2u-bit  %12lu  %12lu  %13.2f ms  %9.2f ms  %9.2f ms\n", floor.file.bitCount,
               static_cast<unsigned long>(floor.file.pixelBytes),
               static_cast<unsigned long>(floor.file.fileBytes), floor.readMs, floor.memcpyMs,
               floor.gdiplusLoadMs);
    }
    // Headings for the rows PrintCase prints, so the widths in both formats have to agree.
    printf("\n%-9s %-6s %-8s %8s %7s %8s %8s %6s  %-12s %s\n", "case", "mode", "phase", "ms",
           "x read", "x memcpy", "x native", "peak", "loads", "saves");
}

// Prints one line per phase, then the floor, the pixel hash and any failure. What was measured
// before a failure is printed too.
void PrintCase(const CaseReport& report)
{
    const BenchCase& benchCase = *report.benchCase;
    for (int row = 0; row < RowCount; ++row) {
        const PhaseRow& figures = report.rows[row];
        const char* label = rowLabels[row] ? rowLabels[row] : ModeName(benchCase.mode);
        // Happens without any failure as well: with --samples 1 the job has two pages, and page 2
        // ends without bringing a next one, so endxfer has no sample.
        if (!figures.measured) {
            printf("%-9s %-6s %-8s %8s\n", benchCase.name, ModeName(benchCase.mode), label, "-");
            continue;
        }
        char peak[16] = "-";
        if (figures.peakArrays >= 0)
            snprintf(peak, sizeof(peak), "%.2f", figures.peakArrays);
        char versusNative[16] = "";
        // Filled in only for the transfer of a memory case whose native case gave a ratio: 0.60 x
        // read in memory over 0.50 natively prints 1.20.
        if (row == RowTransfer && report.nativeTimesRead > 0)
            snprintf(versusNative, sizeof(versusNative), "%.2f",
                     TimesRead(report, RowTransfer) / report.nativeTimesRead);
        char loads[32];
        snprintf(loads, sizeof(loads), "%g", figures.decodes);
        // Failed loads are added in brackets, as in 1 (2) for one load that gave an image and two
        // that did not.
        if (figures.failedLoads > 0)
            snprintf(loads, sizeof(loads), "%g (%g)", figures.decodes, figures.failedLoads);
        printf("%-9s %-6s %-8s %8.2f %7.2f %8.2f %8s %6s  %-12s %g\n", benchCase.name,
               ModeName(benchCase.mode), label, figures.ms, TimesRead(report, Row(row)),
               report.floorCopyMs > 0 ? figures.ms / report.floorCopyMs : 0.0, versusNative,
               peak, loads, figures.encodes);
    }
    printf("%-9s %-6s floor during the case: read %.2f ms, memcpy %.2f ms\n", benchCase.name,
           ModeName(benchCase.mode), report.floorReadMs, report.floorCopyMs);
    printf("%-9s %-6s pixels %016llx%s", benchCase.name, ModeName(benchCase.mode),
           report.pixelHash, report.pagesAlike ? "" : " (not on every page)");
    if (benchCase.mode == XferMode::Memory)
        printf(", %d strips per page", report.stripsPerPage);
    printf("\n");
    if (!report.failure.empty())
        printf("%-9s %-6s FAILED: %s\n", benchCase.name, ModeName(benchCase.mode),
               report.failure.c_str());
    // Puts the finished case out before the next one starts, even where stdout is buffered into a
    // file or pipe.
    fflush(stdout);
}

// The figures the work on the page path is judged by, gathered from the table.
enum class Figure { TimesRead, TimesNative, PeakArrays, Decodes };

// A summary line finds its figure by case name, mode and row, so caseName has to match a name in
// benchCases exactly; otherwise nothing is printed for it.
struct SummaryLine {
    const char* label;
    const char* caseName;
    XferMode mode;
    Row row;
    Figure figure;
};

// A TimesNative line needs a memory case: for a native one nativeTimesRead is 0 and the line would
// show 0.00.
const SummaryLine summaryLines[] = {
    {"native transfer, 24-bit page (x read)", "rgb24", XferMode::Native, RowTransfer,
     Figure::TimesRead},
    {"arrival of a plain bitmap page, 24-bit (x read)", "rgb24", XferMode::Native, RowArrival,
     Figure::TimesRead},
    {"arrival of a plain bitmap page, 8-bit (x read)", "gray8", XferMode::Native, RowArrival,
     Figure::TimesRead},
    {"memory strips, 24-bit (x native)", "rgb24", XferMode::Memory, RowTransfer,
     Figure::TimesNative},
    {"memory strips, 8-bit (x native)", "gray8", XferMode::Memory, RowTransfer,
     Figure::TimesNative},
    {"memory strips, 1-bit (x native)", "bw1", XferMode::Memory, RowTransfer,
     Figure::TimesNative},
    {"peak in a native transfer, 24-bit (pixel arrays)", "rgb24", XferMode::Native, RowTransfer,
     Figure::PeakArrays},
    {"peak in memory strips, 24-bit (pixel arrays)", "rgb24", XferMode::Memory, RowTransfer,
     Figure::PeakArrays},
    {"GDI+ decodes per JFIF page, native", "jfif", XferMode::Native, RowPage, Figure::Decodes},
    {"GDI+ decodes per JFIF page, memory", "jfif", XferMode::Memory, RowPage, Figure::Decodes},
    {"GDI+ decodes per inverted JFIF page, native", "jfif-inv", XferMode::Native, RowPage,
     Figure::Decodes},
    {"GDI+ decodes per inverted JFIF page, memory", "jfif-inv", XferMode::Memory, RowPage,
     Figure::Decodes},
};

// Each memory case's pixels against those of the native case before it.
void PrintPixelAgreement(const std::vector<CaseReport>& reports)
{
    int compared = 0;
    int alike = 0;
    // Starts at 1 because each report is compared with the one before it. A full run compares 5
    // pairs, a run with --case jfif one.
    for (size_t i = 1; i < reports.size(); ++i) {
        const CaseReport& memory = reports[i];
        const CaseReport& native = reports[i - 1];
        if (memory.benchCase->mode != XferMode::Memory ||
            strcmp(memory.benchCase->name, native.benchCase->name) != 0)
            continue;
        ++compared;
        // A hash of 0 means no page was delivered, so two failed cases must not pass as alike.
        // Both jobs also have to give the same pixels on every page.
        alike += memory.pixelHash == native.pixelHash && memory.pixelHash != 0 &&
                 memory.pagesAlike && native.pagesAlike;
    }
    printf("  %-50s %d of %d\n", "pages delivered alike natively and in memory", alike,
           compared);
}

void PrintSummary(const std::vector<CaseReport>& reports)
{
    printf("\nsummary of this run\n");
    for (const SummaryLine& line : summaryLines) {
        // Looks through all the reports for the line's case; one left out by --case, or a row
        // without samples, drops out of the summary.
        for (const CaseReport& report : reports) {
            if (strcmp(report.benchCase->name, line.caseName) != 0 ||
                report.benchCase->mode != line.mode || !report.rows[line.row].measured)
                continue;
            const PhaseRow& figures = report.rows[line.row];
            double value = 0.0;
            switch (line.figure) {
            case Figure::TimesRead:
                value = TimesRead(report, line.row);
                break;
            case Figure::TimesNative:
                // Without a native ratio the line shows 0.00.
                value = report.nativeTimesRead > 0
                            ? TimesRead(report, line.row) / report.nativeTimesRead
                            : 0.0;
                break;
            case Figure::PeakArrays:
                value = figures.peakArrays;
                break;
            case Figure::Decodes:
                value = figures.decodes;
                break;
            }
            printf("  %-50s %6.2f\n", line.label, value);
        }
    }
    PrintPixelAgreement(reports);
}

} // namespace

// Returns 2 for wrong arguments, 1 if the set-up or any case failed and 0 otherwise. The floors
// are measured before the cases, whose runs read the floor files and whose reports need the pixel
// sizes.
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
    StartWatchdog(stuckLimitSeconds);
    // The source reads the scanner list when it is loaded, too.
    WriteScannerSettings(benchCases[0].scannerType, benchCases[0].invert);
    std::string error;
    SourceLink link;
    // The source manager is loaded first, since the source sends its calls there; if that fails,
    // the source is not loaded at all.
    if (!LoadBenchDsm(&error) || !LoadSource(options.sourcePath, &link, &error)) {
        fprintf(stderr, "ql_bench: %s\n", error.c_str());
        return 1;
    }
    // The source imports GDI+ statically, so it is loaded with it.
    int countedSlots = CountGdiplusCalls(link.module);
    // A missing sampler costs only the peak figures, so the run goes on.
    if (!StartWorkingSetSampler())
        fprintf(stderr, "ql_bench: no working-set figures on this system\n");

    printf("QLTWAIN bench: %s\n", options.sourcePath.c_str());
    PrintSystem();
    PrintExplanation(options.samples, countedSlots);
    std::vector<PageFloor> floors;
    NoteProgress("floor", "reading bitmap files");
    for (WORD bitCount : floorBitCounts) {
        PageFloor floor = {};
        // Ends the run, as each ratio and each peak needs the floor file of its depth.
        if (!MeasureFloor(bitCount, options.samples, &floor)) {
            fprintf(stderr, "ql_bench: cannot measure the %u-bit floor in %s\n", bitCount,
                    BenchFolder().c_str());
            return 1;
        }
        floors.push_back(floor);
    }
    PrintFloors(floors, options.samples);

    std::vector<CaseReport> reports;
    // Carries the ratio of the last native case to the memory case after it. It stays 0 until a
    // native case has run, which leaves x native blank.
    double lastNativeTimesRead = 0.0;
    int failures = 0;
    for (size_t i = 0; i < benchCaseCount; ++i) {
        const BenchCase& benchCase = benchCases[i];
        // The name picks both modes of a page, so a memory case keeps its native partner.
        if (!options.onlyCase.empty() && options.onlyCase != benchCase.name)
            continue;
        const FloorFile& floor = *FloorFileOf(floors, benchCase.bitCount);
        // A failed case is counted and printed, and the next one still runs.
        CaseResult result = RunCase(link, benchCase, floor, options.samples);
        // Each memory case follows the native case of the same page.
        double nativeTimesRead = benchCase.mode == XferMode::Memory ? lastNativeTimesRead : 0.0;
        reports.push_back(Report(benchCase, result, floor, nativeTimesRead));
        // A native case without a transfer sample gives 0 here, so that the memory case does not
        // get the ratio of an earlier page.
        if (benchCase.mode == XferMode::Native)
            lastNativeTimesRead = TimesRead(reports.back(), RowTransfer);
        failures += !result.failure.empty();
        PrintCase(reports.back());
    }
    PrintSummary(reports);
    StopWorkingSetSampler();
    RemoveBenchFiles();
    return failures == 0 ? 0 : 1;
}
