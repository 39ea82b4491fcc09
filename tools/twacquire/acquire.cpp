// The TWAIN sequence of an application, from MSG_OPENDSM to MSG_CLOSEDSM,
// with the job walked page by page through DAT_PENDINGXFERS.
#include "acquire.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "cap_report.h"
#include "manager_link.h"
#include "page_transfer.h"
#include "source_events.h"
#include "watchdog.h"

namespace {

const TW_UINT16 appMajorVersion = 1;
const TW_UINT16 appMinorVersion = 0;
const TW_UINT16 appProtocolMajor = 1;
const TW_UINT16 appProtocolMinor = 9;
const size_t maxListedSources = 64;   // a manager that never ends its list
const DWORD eventSliceMs = 100;

struct PixelTypeName {
    TW_INT16 pixelType;
    const char* name;
};

const PixelTypeName pixelTypeNames[] = {
    {TWPT_BW, "BW"},
    {TWPT_GRAY, "GRAY"},
    {TWPT_RGB, "RGB"},
    {TWPT_PALETTE, "PALETTE"},
};

// Counts for one job, zeroed by ScanJob. The byte sum has 64 bits because the pages of a long job
// can pass 4 GB together.
struct JobTally {
    unsigned pagesSaved;
    unsigned pagesCancelled;
    unsigned long long bytes;
};

// Across the jobs of one session: pages are numbered on, so that a later
// job's files do not overwrite an earlier one's.
struct SessionTally {
    unsigned pagesShown;   // page lines so far, saved or cancelled
    unsigned pagesSaved;   // page files so far
};

// Progress goes to stderr, so the source list, page lines and job summaries on stdout can be
// captured without it. The flush shows the step before a call that may block.
void SayProgress(const std::string& text)
{
    fprintf(stderr, "%s\n", text.c_str());
    fflush(stderr);
}

std::string PixelTypeText(TW_INT16 pixelType)
{
    for (const PixelTypeName& entry : pixelTypeNames) {
        if (entry.pixelType == pixelType)
            return entry.name;
    }
    return "pixel type " + std::to_string(pixelType);
}

void FillAppIdentity(TW_IDENTITY* app)
{
    // Zeroing leaves Id at 0 for the manager to fill in at MSG_OPENDSM. The strings copied below
    // must fit the fixed-size TWAIN fields, as strcpy does not check.
    memset(app, 0, sizeof(*app));
    app->Version.MajorNum = appMajorVersion;
    app->Version.MinorNum = appMinorVersion;
    app->Version.Language = TWLG_ENGLISH_USA;
    app->Version.Country = TWCY_USA;
    strcpy(app->Version.Info, "twacquire 1.0");
    app->ProtocolMajor = appProtocolMajor;
    app->ProtocolMinor = appProtocolMinor;
    app->SupportedGroups = DG_CONTROL | DG_IMAGE;
    strcpy(app->Manufacturer, "Quellor");
    strcpy(app->ProductFamily, "QLTWAIN tools");
    strcpy(app->ProductName, "twacquire");
}

bool CreateFolderPath(const std::string& folder)
{
    // Runs one step past the last character so that the full path is created too: "C:\scans\a"
    // skips "C:", then creates "C:\scans" and "C:\scans\a".
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '\\' || folder[i] == '/') {
            std::string part = folder.substr(0, i);
            if (!part.empty() && part.back() != ':')
                CreateDirectoryA(part.c_str(), nullptr);
        }
    }
    // CreateDirectoryA also fails for folders that already exist, so its results are ignored and
    // the final path is checked here. An empty path ends as false.
    DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Page 7 in "C:\out" gives "C:\out\page007.bmp". Three digits are the minimum, so page 1000
// becomes page1000.bmp and does not clash with an earlier name.
std::string PagePath(const std::string& folder, unsigned page)
{
    char name[32];
    snprintf(name, sizeof(name), "page%03u.bmp", page);
    bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return folder + (separated ? "" : "\\") + name;
}

// DG_CONTROL / DAT_IDENTITY / MSG_GETFIRST, MSG_GETNEXT
bool ListSources(std::vector<TW_IDENTITY>* sources)
{
    TW_IDENTITY identity = {};
    TW_UINT16 result = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    while (result == TWRC_SUCCESS && sources->size() < maxListedSources) {
        sources->push_back(identity);
        identity = {};
        result = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    // TWRC_SUCCESS at this point means the loop stopped at maxListedSources; the sources read so
    // far are then used as the list.
    if (result == TWRC_SUCCESS || result == TWRC_ENDOFLIST)
        return true;
    // No source at all is an answer, not a failure, when the manager says so.
    TW_UINT16 condition = ReadConditionCode(false);
    if (sources->empty() && condition == TWCC_NODS)
        return true;
    ReportFailureCode("listing the sources (DAT_IDENTITY / MSG_GETFIRST, MSG_GETNEXT)", result,
                      condition);
    return false;
}

void PrintSources(const std::vector<TW_IDENTITY>& sources)
{
    for (const TW_IDENTITY& source : sources)
        printf("source: \"%s\" (%s, %s, version %u.%u, protocol %u.%u)\n", source.ProductName,
               source.Manufacturer, source.ProductFamily, source.Version.MajorNum,
               source.Version.MinorNum, source.ProtocolMajor, source.ProtocolMinor);
    fflush(stdout);
}

// The result points into sources, so that vector must stay alive and unchanged while it is used.
// An empty name takes the first source listed; otherwise the match is exact, including case. Null
// means the reason has already been reported.
const TW_IDENTITY* ChooseSource(const std::vector<TW_IDENTITY>& sources, const std::string& name)
{
    if (sources.empty()) {
        SayError("the source manager lists no source");
        return nullptr;
    }
    if (name.empty())
        return &sources.front();
    for (const TW_IDENTITY& source : sources) {
        if (name == source.ProductName)
            return &source;
    }
    SayError("no source named \"" + name + "\"; the manager lists:");
    PrintSources(sources);
    return nullptr;
}

// DG_CONTROL / DAT_CAPABILITY / MSG_SET, one TW_ONEVALUE per setting
bool ApplySetting(const CapabilitySetting& setting)
{
    HGLOBAL container = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    TW_ONEVALUE* value = static_cast<TW_ONEVALUE*>(GlobalLock(container));
    // GlobalLock gives null for a null handle, so this one test covers a failed allocation as well
    // as a failed lock.
    if (value == nullptr) {
        SayError("no memory for a capability container");
        if (container != nullptr)
            GlobalFree(container);
        return false;
    }
    value->ItemType = setting.itemType;
    value->Item = setting.item;
    // Unlocked before the call, because the source locks the container itself to read the value.
    GlobalUnlock(container);
    TW_CAPABILITY capability = {setting.cap, TWON_ONEVALUE, container};
    TW_UINT16 result = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    // The container stays the application's for MSG_SET. Freeing it before the result is examined
    // covers every return below.
    GlobalFree(container);
    // The source accepted the setting but with a value of its own choosing; that is noted and
    // counts as success.
    if (result == TWRC_CHECKSTATUS) {
        SayProgress("note: the source adjusted " + setting.text);
        return true;
    }
    if (result == TWRC_SUCCESS)
        return true;
    // The argument is true after a call to the source and false after one to the manager, here and
    // in the ReportFailure calls, so that the condition is read from the side that failed.
    TW_UINT16 condition = ReadConditionCode(true);
    // Native transfer is every source's default, and some sources serve the
    // transfers without offering the capability at all.
    if (setting.implied && (condition == TWCC_CAPUNSUPPORTED || condition == TWCC_BADCAP)) {
        // Names the capability by the text before the first '='; without one, find gives npos and
        // the whole text is used.
        SayProgress("note: the source has no " + setting.text.substr(0, setting.text.find('=')) +
                    "; going on with its transfers as they are");
        return true;
    }
    ReportFailureCode(("setting " + setting.text + " (DAT_CAPABILITY / MSG_SET)").c_str(), result,
                      condition);
    return false;
}

bool OpenChosenSource(const AcquireOptions& options)
{
    std::vector<TW_IDENTITY> sources;
    if (!ListSources(&sources))
        return false;
    const TW_IDENTITY* chosen = ChooseSource(sources, options.sourceName);
    if (chosen == nullptr)
        return false;
    // Copied because the manager completes the identity in place at MSG_OPENDS and later calls
    // need it, while the list is gone once this function returns.
    managerLink.source = *chosen;
    TW_UINT16 result = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &managerLink.source);
    if (result != TWRC_SUCCESS) {
        ReportFailure(("opening the source \"" + std::string(chosen->ProductName) +
                       "\" (DAT_IDENTITY / MSG_OPENDS)").c_str(), result, false);
        return false;
    }
    // Set only after MSG_OPENDS has succeeded, so the flag never claims a source that was refused.
    managerLink.sourceOpen = true;
    SayProgress("opened source \"" + std::string(managerLink.source.ProductName) + "\"");
    return true;
}

bool EnableSource(bool showUI)
{
    TW_USERINTERFACE ui = {};
    ui.ShowUI = showUI ? TRUE : FALSE;
    ui.ModalUI = FALSE;
    ui.hParent = managerLink.parentWindow;
    TW_UINT16 result = CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (result != TWRC_SUCCESS) {
        ReportFailure("enabling the source (DAT_USERINTERFACE / MSG_ENABLEDS)", result, true);
        return false;
    }
    managerLink.sourceEnabled = true;
    return true;
}

// Runs the loop until the source says a transfer is ready or asks to be
// closed; false when the time limit passed first.
bool WaitForSourceEvent()
{
    // The wait is cut into slices of at most eventSliceMs so that both flags and the time limit
    // are looked at again: with 40 ms left the slice is 40, with 5000 left it is 100. Both flags
    // may be set on return, so the caller has to test them.
    while (!sourceEvents.xferReady && !sourceEvents.closeRequested) {
        DWORD left = MillisecondsLeft();
        if (left == 0)
            return false;
        PumpSourceEvents(left < eventSliceMs ? left : eventSliceMs);
    }
    return true;
}

// The resolution as the source reports it: a page read back as 299.9994
// dpi shows so, for an application that takes the whole part saves 299.
void PrintPageLine(unsigned page, const TW_IMAGEINFO& info, const PageReceipt& receipt,
                   DWORD milliseconds, const std::string& path)
{
    printf("page %u: %ld x %ld px, %s x %s dpi, %s %d-bit, %lu bytes, %lu ms, %s\n", page,
           info.ImageWidth, info.ImageLength, Fix32Text(info.XResolution).c_str(),
           Fix32Text(info.YResolution).c_str(),
           PixelTypeText(info.PixelType).c_str(), info.BitsPerPixel, receipt.bytes,
           milliseconds, path.c_str());
    fflush(stdout);
}

// Each --report capability as the source answers it while the page is pending.
void PrintReports(const AcquireOptions& options, unsigned page)
{
    for (const ReportedCapability& report : options.reports)
        printf("page %u %s: %s\n", page, report.name.c_str(),
               ReportCapability(report.cap).c_str());
    fflush(stdout);
}

// Takes pages until DAT_PENDINGXFERS reports none left. Returns the exit code.
int RunJob(const AcquireOptions& options, const MemoryTransferSetup& memorySetup,
           SessionTally* session, JobTally* tally)
{
    for (;;) {
        // Counted before anything can fail, and for cancelled pages too, so the number follows the
        // pages the source offers and not the files written.
        unsigned page = ++session->pagesShown;
        DWORD start = GetTickCount();
        TW_IMAGEINFO info = {};
        TW_UINT16 result = CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
        if (result != TWRC_SUCCESS) {
            ReportFailure("asking the image information (DAT_IMAGEINFO / MSG_GET)", result, true);
            return ExitFailure;
        }
        PrintReports(options, page);
        // Files are numbered by saved pages, without gaps: if page 1 is saved, page 2 cancelled
        // and page 3 saved, page 3 goes to page002.bmp. A cancelled page leaves its file name to
        // the next one.
        std::string path = PagePath(options.outFolder, session->pagesSaved + 1);
        std::string label = "page " + std::to_string(page);
        SayProgress(label + ": receiving " + std::to_string(info.ImageWidth) + " x " +
                    std::to_string(info.ImageLength) + " px (" + TransferModeName(options.mode) +
                    " transfer)");
        PageReceipt receipt = options.mode == TransferMode::Native
                                  ? ReceiveNativePage(path)
                                  : ReceiveMemoryPage(info, memorySetup, path, label);
        // Leaves without MSG_ENDXFER; RunAcquire calls ShutDownSession whatever the outcome of the
        // job.
        if (receipt.outcome == PageOutcome::Failed)
            return ExitFailure;
        if (receipt.outcome == PageOutcome::Saved) {
            // Both counters are needed: the job's goes into its summary, the session's names the
            // next file.
            ++tally->pagesSaved;
            ++session->pagesSaved;
            tally->bytes += receipt.bytes;
            // The time covers the image information, the reports and the transfer, but not the
            // MSG_ENDXFER that follows.
            PrintPageLine(page, info, receipt, GetTickCount() - start, path);
        } else {
            ++tally->pagesCancelled;
            printf("page %u: cancelled by the source, not saved\n", page);
            fflush(stdout);
        }

        TW_PENDINGXFERS pending = {};
        SayProgress(label + ": done, asking the source for the next page");
        // A cancelled page needs this call as well as a saved one: it is what moves the source on
        // to the next page, and it fills in how many are still pending.
        result = CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        NoteProgress();
        if (result != TWRC_SUCCESS) {
            ReportFailure("ending the transfer (DAT_PENDINGXFERS / MSG_ENDXFER)", result, true);
            return ExitFailure;
        }
        // Tested against 0 and not used as a countdown, because a source that does not know how
        // many pages remain reports -1, which is 65535 in this unsigned field.
        if (pending.Count != 0)
            continue;   // pages already announced are taken even after a close request
        // A close request that came during the job (typically while the
        // source waited for the next page) means the job was cut short.
        PumpSourceEvents(0);
        if (sourceEvents.closeRequested) {
            SayError("the source asked to be closed during the job (after page " +
                     std::to_string(page) + "); the job is incomplete");
            return ExitClosedBySource;
        }
        return ExitJobCompleted;
    }
}

// "job", or "job 2 of 3" when the session scans several.
std::string JobLabel(const AcquireOptions& options, unsigned job)
{
    if (options.jobs == 1)
        return "job";
    return "job " + std::to_string(job) + " of " + std::to_string(options.jobs);
}

// One job from MSG_ENABLEDS to its last page; the source stays enabled.
int ScanJob(const AcquireOptions& options, const MemoryTransferSetup& memorySetup, unsigned job,
            SessionTally* session)
{
    // Cleared before enabling, since the source may signal during MSG_ENABLEDS itself. A flag left
    // from the job before would end the wait at once.
    sourceEvents = {};
    if (!EnableSource(options.showUI))
        return ExitFailure;
    NoteProgress();
    SayProgress("waiting for the first page (up to " + std::to_string(options.timeoutSeconds) +
                " s)");
    if (!WaitForSourceEvent()) {
        SayError("no page arrived within " + std::to_string(options.timeoutSeconds) + " s");
        return ExitTimedOut;
    }
    // The wait succeeded, so without xferReady it was a close request. When both are set the job
    // still runs, and RunJob looks at the close request after the last page.
    if (!sourceEvents.xferReady) {
        SayError("the source asked to be closed before any page arrived");
        return ExitClosedBySource;
    }

    JobTally tally = {};
    // Taken once the first page is ready, so the job's time leaves out the wait for the scanner to
    // deliver it.
    DWORD start = GetTickCount();
    int outcome = RunJob(options, memorySetup, session, &tally);
    std::string label = JobLabel(options, job);
    // Both branches report the pages saved, because files from a job that broke off stay in the
    // folder.
    if (outcome == ExitJobCompleted) {
        printf("%s completed: %u page%s saved", label.c_str(), tally.pagesSaved,
               tally.pagesSaved == 1 ? "" : "s");
        if (tally.pagesCancelled != 0)
            printf(", %u cancelled", tally.pagesCancelled);
        printf(", %llu bytes, %lu ms, %s transfer, in %s\n", tally.bytes, GetTickCount() - start,
               TransferModeName(options.mode), options.outFolder.c_str());
    } else {
        printf("%s not completed: %u page%s saved in %s\n", label.c_str(), tally.pagesSaved,
               tally.pagesSaved == 1 ? "" : "s", options.outFolder.c_str());
    }
    fflush(stdout);
    return outcome;
}

// The settings once, then each job: enable, pages, disable, as an
// application scans several times without closing the source.
int ScanJobs(const AcquireOptions& options)
{
    // Checked before the source is set up or enabled, so an unusable folder ends the run before
    // any page is scanned.
    if (!CreateFolderPath(options.outFolder)) {
        SayError("cannot create the output folder " + options.outFolder);
        return ExitFailure;
    }
    // Capabilities are negotiated while the source is open but not yet enabled, so this has to
    // come before the first ScanJob. They are sent in the order given, and the first refusal ends
    // the run.
    for (const CapabilitySetting& setting : options.settings) {
        if (!ApplySetting(setting))
            return ExitFailure;
    }
    // Read after the settings and shared by the jobs that follow. In native mode it stays zeroed,
    // and RunJob does not pass it on.
    MemoryTransferSetup memorySetup = {};
    if (options.mode == TransferMode::Memory && !ReadMemoryTransferSetup(&memorySetup))
        return ExitFailure;

    // Lives outside the loop so that numbering goes on: after a job that saved 3 pages, the next
    // job's first file is page004.bmp.
    SessionTally session = {};
    for (unsigned job = 1; job <= options.jobs; ++job) {
        int outcome = ScanJob(options, memorySetup, job, &session);
        if (outcome != ExitJobCompleted)
            return outcome;
        // Disabling is needed between jobs because ScanJob enables the source again. After the
        // last job, or one that failed, the source is left as it is for ShutDownSession in
        // RunAcquire.
        if (job < options.jobs && !DisableSource())
            return ExitFailure;
    }
    return ExitJobCompleted;
}

} // namespace

int RunAcquire(const AcquireOptions& options)
{
    StartWatchdog(options.timeoutSeconds);
    FillAppIdentity(&managerLink.app);
    // Created before the manager is loaded, because MSG_OPENDSM takes the address of this handle
    // and MSG_ENABLEDS uses it as hParent.
    managerLink.parentWindow = CreateParentWindow();
    if (managerLink.parentWindow == nullptr) {
        SayError("cannot create the application's window");
        return ExitFailure;
    }
    std::string error;
    // Nothing but the window exists yet, so this failure cleans up by itself and skips the
    // shutdown below.
    if (!LoadManager(&error)) {
        SayError(error);
        DestroyParentWindow(managerLink.parentWindow);
        return ExitFailure;
    }

    // Starts as failure, so the branches below that report an error and set nothing return the
    // right code.
    int outcome = ExitFailure;
    TW_UINT16 result = CallManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &managerLink.parentWindow);
    if (result != TWRC_SUCCESS) {
        ReportFailure("opening the source manager (DAT_PARENT / MSG_OPENDSM)", result, false);
    } else {
        managerLink.managerOpen = true;
        if (options.listOnly) {
            std::vector<TW_IDENTITY> sources;
            if (ListSources(&sources)) {
                PrintSources(sources);
                // An empty list is a valid answer to ListSources but still a failed run for the
                // caller.
                outcome = sources.empty() ? ExitFailure : ExitJobCompleted;
                if (sources.empty())
                    SayError("the source manager lists no source");
            }
        } else if (OpenChosenSource(options)) {
            outcome = ScanJobs(options);
        }
    }
    ArmShutdownDeadline();
    // The shutdown stands first in the condition so that it runs whatever the outcome. Its failure
    // replaces only a success; an earlier code such as ExitTimedOut is kept.
    if (!ShutDownSession() && outcome == ExitJobCompleted)
        outcome = ExitFailure;
    // Destroyed after the shutdown, because the manager and the source were given this window as
    // their parent.
    DestroyParentWindow(managerLink.parentWindow);
    return outcome;
}
