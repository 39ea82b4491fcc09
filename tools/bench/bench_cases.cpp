/*
 * Runs one job of pages through the source for a case and turns it into samples for the medians.
 * RunCase writes the settings and the job, opens and enables the source, then takes each page
 * through an image-info check, a floor reading, a native or memory transfer and MSG_ENDXFER, which
 * also brings the next page in. The phases share a PageCheck with the expected geometry and the
 * place for the first failure. What they measured is kept in PageRecords, and AddJobSamples joins
 * these with the arrivals once the page loop is over.
 */
#include "bench_cases.h"

#include <string.h>

#include "bench_prefix.h"
#include "bench_watchdog.h"
#include "floor_meter.h"
#include "page_meter.h"
#include "pixel_hash.h"

// A memory case has to come right after the native case of the same name, because the report takes
// its x native ratio and its pixel comparison from the case before.
const BenchCase benchCases[] = {
    {"rgb24", "rgb", 24, bitmapScanner, false, XferMode::Native},
    {"rgb24", "rgb", 24, bitmapScanner, false, XferMode::Memory},
    {"gray8", "gray", 8, bitmapScanner, false, XferMode::Native},
    {"gray8", "gray", 8, bitmapScanner, false, XferMode::Memory},
    {"bw1", "bw", 1, bitmapScanner, false, XferMode::Native},
    {"bw1", "bw", 1, bitmapScanner, false, XferMode::Memory},
    {"jfif", "rgb", 24, tiffJpegScanner, false, XferMode::Native},
    {"jfif", "rgb", 24, tiffJpegScanner, false, XferMode::Memory},
    {"jfif-inv", "rgb", 24, tiffJpegScanner, true, XferMode::Native},
    {"jfif-inv", "rgb", 24, tiffJpegScanner, true, XferMode::Memory},
};
const size_t benchCaseCount = sizeof(benchCases) / sizeof(benchCases[0]);

namespace {

const DWORD firstPageTimeoutMs = 60000;
const TW_UINT32 fallbackStripBytes = 65535;
const TW_UINT32 dontCare32 = 0xFFFFFFFF;

struct PageCheck {
    const BenchCase& benchCase;
    DWORD rowBytes;
    DWORD usedRowBytes;   // without the row's padding
    std::string* failure;
};

// Keeps the first text and drops later ones; the false it returns lets a check fail in one return
// statement.
bool Fail(std::string* failure, const std::string& text)
{
    if (failure->empty())
        *failure = text;
    return false;
}

bool CheckImageInfo(SourceLink& link, const PageCheck& check)
{
    TW_IMAGEINFO info = {};
    if (CallSource(link, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS)
        return Fail(check.failure, "DAT_IMAGEINFO failed");
    if (info.ImageWidth != pageWidth || info.ImageLength != pageHeight ||
        info.BitsPerPixel != check.benchCase.bitCount)
        return Fail(check.failure, "DAT_IMAGEINFO: " + std::to_string(info.ImageWidth) + " x " +
                                       std::to_string(info.ImageLength) + " at " +
                                       std::to_string(info.BitsPerPixel) + " bits");
    return true;
}

bool CheckDib(HGLOBAL dib, const PageCheck& check)
{
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    if (header == nullptr)
        return Fail(check.failure, "the native transfer's handle cannot be locked");
    // The size test leaves out the colour table, so for 8-bit and 1-bit pages it is a lower bound.
    // A top-down DIB fails, as biHeight has to be positive 3508.
    bool right = header->biWidth == pageWidth && header->biHeight == pageHeight &&
                 header->biBitCount == check.benchCase.bitCount &&
                 GlobalSize(dib) >= header->biSize + check.rowBytes * pageHeight;
    // Unlocked only after the header has been read, as the pointer holds no longer than the lock.
    GlobalUnlock(dib);
    return right || Fail(check.failure, "the DIB handed over is not the page");
}

// DAT_IMAGENATIVEXFER; the DIB is freed after the phase, so its block
// counts in the phase's working set as the application's.
bool NativePhase(SourceLink& link, const PageCheck& check, PhaseSample* sample,
                 unsigned long long* hash)
{
    TW_HANDLE handle = nullptr;
    GdiplusCounts before = GdiplusCallsSoFar();
    BeginPeak();
    double start = NowMs();
    TW_UINT16 result = CallSource(link, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    sample->ms = NowMs() - start;
    sample->peakBytes = EndPeak();
    sample->calls = GdiplusCallsSoFar() - before;
    if (result != TWRC_XFERDONE)
        return Fail(check.failure, "DAT_IMAGENATIVEXFER returned " + std::to_string(result) +
                                       " (condition " + std::to_string(ConditionCode(link)) + ")");
    bool right = CheckDib(handle, check);
    *hash = right ? HashPackedDib(handle) : 0;
    // The application owns the handle after the transfer, and the hash has already been taken.
    GlobalFree(handle);
    return right;
}

// Every DAT_IMAGEMEMXFER of the page into one reused buffer, as an
// application that writes each strip away would.
bool MemoryPhase(SourceLink& link, const PageCheck& check, std::vector<BYTE>& buffer,
                 PhaseSample* sample, int* strips, unsigned long long* hash)
{
    *hash = pixelHashStart;
    GdiplusCounts before = GdiplusCallsSoFar();
    sample->ms = 0.0;
    *strips = 0;
    TW_UINT32 rows = 0;
    TW_UINT16 result = TWRC_SUCCESS;
    bool right = true;
    BeginPeak();
    // TWRC_SUCCESS means more strips follow; TWRC_XFERDONE comes with the last one, which is still
    // checked and hashed before the loop ends.
    while (result == TWRC_SUCCESS) {
        TW_IMAGEMEMXFER strip = {};
        strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        strip.Memory.Length = static_cast<TW_UINT32>(buffer.size());
        strip.Memory.TheMem = buffer.data();
        double start = NowMs();
        result = CallSource(link, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        // Only the calls add to the time; checking and hashing fall between them.
        sample->ms += NowMs() - start;
        ++*strips;
        if (result != TWRC_SUCCESS && result != TWRC_XFERDONE)
            break;
        // Each strip has to start at the row where the one before ended and fit in the buffer;
        // this is settled before the hash reads from it.
        right = right && strip.YOffset == rows && strip.BytesPerRow == check.rowBytes &&
                strip.Rows > 0 && strip.Rows * strip.BytesPerRow <= buffer.size();
        if (!right)
            break;
        for (TW_UINT32 row = 0; row < strip.Rows; ++row)
            *hash = HashRow(*hash, &buffer[row * strip.BytesPerRow], check.usedRowBytes,
                            check.benchCase.bitCount, true);
        rows += strip.Rows;
    }
    sample->peakBytes = EndPeak();
    sample->calls = GdiplusCallsSoFar() - before;
    // A strip that failed its check is reported first, and a page that ends early or late counts
    // as a failure too: the rows must add up to 3508.
    if (!right || (result == TWRC_XFERDONE && rows != pageHeight))
        return Fail(check.failure, "the strips do not make up the page (strip " +
                                       std::to_string(*strips) + ")");
    if (result != TWRC_XFERDONE)
        return Fail(check.failure, "DAT_IMAGEMEMXFER returned " + std::to_string(result) +
                                       " (condition " + std::to_string(ConditionCode(link)) + ")");
    return true;
}

// MSG_ENDXFER less what the engine spends writing the next page and what
// the source's window procedure spends on its arrival (measured apart).
bool EndXferPhase(SourceLink& link, PhaseSample* sample, bool* more, std::string* failure)
{
    double engineBefore = EngineRequestMs();
    // Marks where the arrivals of this call begin, so that only those are taken off below.
    size_t arrivalsBefore = Arrivals().size();
    GdiplusCounts before = GdiplusCallsSoFar();
    TW_PENDINGXFERS pending = {};
    double start = NowMs();
    TW_UINT16 result = CallSource(link, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    double total = NowMs() - start;
    sample->calls = GdiplusCallsSoFar() - before;
    sample->peakBytes = -1.0;
    double nested = EngineRequestMs() - engineBefore;
    for (size_t i = arrivalsBefore; i < Arrivals().size(); ++i) {
        nested += Arrivals()[i].ms;
        sample->calls = sample->calls - Arrivals()[i].calls;
    }
    // With 100 ms in total, 60 in the engine and 30 in the arrival, 10 ms are left as the phase's
    // own.
    sample->ms = total - nested;
    *more = pending.Count != 0;
    if (result != TWRC_SUCCESS)
        return Fail(failure, "MSG_ENDXFER returned " + std::to_string(result));
    return true;
}

TW_UINT32 StripBufferSize(SourceLink& link)
{
    TW_SETUPMEMXFER sizes = {};
    // A failed call, 0 or the don't-care value gives no usable size; the fallback of 65535 bytes
    // holds 8 rows of 7440 bytes of a 24-bit page.
    if (CallSource(link, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &sizes) != TWRC_SUCCESS ||
        sizes.Preferred == 0 || sizes.Preferred == dontCare32)
        return fallbackStripBytes;
    return sizes.Preferred;
}

// The phases of one page of the job, as far as they were measured.
struct PageRecord {
    bool transferred;
    PhaseSample transfer;
    bool endedWithNext;      // its MSG_ENDXFER brought a next page
    PhaseSample endXfer;
};

// Finds the arrival by page number, passing over records with the last flag; null if the page has
// none.
const ArrivalRecord* ArrivalOf(int page)
{
    for (const ArrivalRecord& arrival : Arrivals()) {
        if (!arrival.lastFlag && arrival.page == static_cast<WPARAM>(page))
            return &arrival;
    }
    return nullptr;
}

PhaseSample Sum(const PhaseSample& a, const PhaseSample& b)
{
    // Peaks of separate phases do not add up, so the sum is marked as not measured.
    PhaseSample sum = {a.ms + b.ms, -1.0, {}};
    sum.calls.decodes = a.calls.decodes + b.calls.decodes;
    sum.calls.failedLoads = a.calls.failedLoads + b.calls.failedLoads;
    sum.calls.encodes = a.calls.encodes + b.calls.encodes;
    return sum;
}

// A floor that could not be measured leaves no sample.
void AddFloorSample(std::vector<double>* samples, double ms)
{
    if (ms >= 0)
        samples->push_back(ms);
}

// Page 1 only warms up.
void AddJobSamples(const std::vector<PageRecord>& pages, CaseResult* result)
{
    // For 5 samples the job has pages 1 to 6: arrival, transfer and page get 5 samples from pages
    // 2 to 6, endxfer only 4, as page 6 brings no next page.
    for (size_t page = 2; page < pages.size(); ++page) {
        const PageRecord& record = pages[page];
        const ArrivalRecord* arrival = ArrivalOf(static_cast<int>(page));
        if (arrival != nullptr)
            result->phases[PhaseArrival].push_back(
                {arrival->ms, arrival->peakBytes, arrival->calls});
        if (!record.transferred)
            continue;
        result->phases[PhaseTransfer].push_back(record.transfer);
        if (record.endedWithNext)
            result->phases[PhaseEndXfer].push_back(record.endXfer);
        // The MSG_ENDXFER that brought this page was sent at the end of the previous one, so page
        // 2 uses the record of page 1 although that page is warm-up.
        const PageRecord& previous = pages[page - 1];
        if (previous.endedWithNext && arrival != nullptr) {
            PhaseSample arrived = {arrival->ms, -1.0, arrival->calls};
            result->phases[PhasePage].push_back(
                Sum(Sum(previous.endXfer, arrived), record.transfer));
        }
    }
}

} // namespace

CaseResult RunCase(SourceLink& link, const BenchCase& benchCase, const FloorFile& floor,
                   int samples)
{
    CaseResult result = {};
    std::string* failure = &result.failure;
    int pages = samples + 1;
    WriteScannerSettings(benchCase.scannerType, benchCase.invert);
    WriteJobFile({benchCase.pixelType, pages, pageWidth, pageHeight, pageDpi,
                  benchCase.scannerType == tiffJpegScanner});
    CleanPageFolder();
    bool native = benchCase.mode == XferMode::Native;
    NoteProgress(benchCase.name, "MSG_OPENDS, MSG_ENABLEDS");
    TW_UINT16 mechanism = native ? TWSX_NATIVE : TWSX_MEMORY;
    if (!OpenSource(link, mechanism, failure))
        return result;
    // The size is asked for while the source is open but not yet enabled; native mode needs no
    // buffer.
    std::vector<BYTE> buffer(native ? 0 : StripBufferSize(link));
    if (!EnableSource(link, failure)) {
        DisableAndCloseSource(link);
        return result;
    }
    NoteProgress(benchCase.name, "waiting for the first page");
    // A failure here leaves more false below, so the page loop is skipped but the source is still
    // closed.
    if (!WatchSessionWindows())
        Fail(failure, "the source's message window or the engine's dialog is missing");
    else if (!PumpUntilXferReady(link, firstPageTimeoutMs))
        Fail(failure, "no MSG_XFERREADY");

    // At 1 bit a row of 2480 pixels uses 310 bytes of the 312 it takes up; the hash of the strips
    // covers the 310.
    PageCheck check = {benchCase, DibRowBytes(pageWidth, benchCase.bitCount),
                       (static_cast<DWORD>(pageWidth) * benchCase.bitCount + 7) / 8, failure};
    result.pagesAlike = true;
    std::vector<PageRecord> records(1);   // records[page]; no page 0
    bool more = failure->empty();
    // Every break keeps the record of the failed page with transferred or endedWithNext still
    // false, so AddJobSamples leaves out what was not measured.
    for (int page = 1; more; ++page) {
        records.push_back({});
        PageRecord& record = records.back();
        if (!CheckImageInfo(link, check))
            break;
        NoteProgress(benchCase.name, "floor");
        AddFloorSample(&result.floorReads, TimeFloorRead(floor));
        AddFloorSample(&result.floorCopies, TimeFloorCopy(floor));
        NoteProgress(benchCase.name, native ? "DAT_IMAGENATIVEXFER" : "DAT_IMAGEMEMXFER");
        unsigned long long hash = 0;
        record.transferred = native ? NativePhase(link, check, &record.transfer, &hash)
                                    : MemoryPhase(link, check, buffer, &record.transfer,
                                                  &result.stripsPerPage, &hash);
        if (!record.transferred)
            break;
        if (page == 1)
            result.pixelHash = hash;
        result.pagesAlike = result.pagesAlike && hash == result.pixelHash;
        NoteProgress(benchCase.name, "MSG_ENDXFER");
        if (!EndXferPhase(link, &record.endXfer, &more, failure))
            break;
        record.endedWithNext = more;
    }
    int delivered = 0;
    for (const PageRecord& record : records)
        delivered += record.transferred;
    // Catches a job that ran out of pages without an error, such as 5 of 6.
    if (failure->empty() && delivered != pages)
        Fail(failure, std::to_string(delivered) + " of " + std::to_string(pages) +
                          " pages delivered");
    AddJobSamples(records, &result);
    NoteProgress(benchCase.name, "MSG_RESET, MSG_DISABLEDS, MSG_CLOSEDS");
    DisableAndCloseSource(link);
    CleanPageFolder();
    return result;
}
