/*
 * Loads a TWAIN source and calls its entry point directly, with no manager in between.
 * LoadBenchDsm comes before LoadSource; a session then runs from OpenSource through EnableSource
 * to DisableAndCloseSource. The bench's manager DLL passes notifications to a listener, which sets
 * the flag that PumpUntilXferReady waits for while it runs the message loop. WatchSessionWindows,
 * called once the session is enabled, puts watchers in front of two window procedures to time
 * their work. The flag, the records and the times are file-level variables reset by EnableSource,
 * so one session is measured at a time.
 */
#include "source_driver.h"

#include <string.h>

#include "bench_dsm.h"
#include "engine/engine_messages.h"
#include "page_meter.h"

namespace {

const char messageWindowClass[] = "QLTWAINWSDLG";
const char engineDialogClass[] = "QLUIENGINEDLG";
const char appWindowClass[] = "QLBENCHAPP";
const TW_UINT32 sourceId = 2;   // as a manager completes the identity at MSG_OPENDS

// Set by NoteNotification, which can run inside a call to the source or a dispatched message, and
// polled by PumpUntilXferReady.
volatile bool xferReady = false;

void NoteNotification(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG)
{
    if (DG == DG_CONTROL && DAT == DAT_NULL && MSG == MSG_XFERREADY)
        xferReady = true;
}

// Keeps the final backslash: "C:\b\run.exe" gives "C:\b\". With no separator, npos + 1 wraps to 0
// and the result is empty.
std::string ProgramFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The window is never shown. Registering the class again on a later call fails harmlessly, because
// the class from the first call is still there.
HWND CreateAppWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = appWindowClass;
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, appWindowClass, "QLTWAIN bench", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                           100, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// The watched windows' own procedures, called from the watchers.
WNDPROC sourceWindowProc = nullptr;
WNDPROC engineDialogProc = nullptr;
std::vector<ArrivalRecord> arrivals;
double engineMs = 0.0;

LRESULT CALLBACK WatchSourceWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != PageArrivedMessage)
        return CallWindowProcA(sourceWindowProc, window, message, wParam, lParam);
    ArrivalRecord record = {};
    record.page = wParam;
    record.lastFlag = lParam == ScanEndFlagLastPage;
    // The counter and the peak are started before the clock and read after it, so their own cost
    // stays out of record.ms.
    GdiplusCounts before = GdiplusCallsSoFar();
    BeginPeak();
    double start = NowMs();
    LRESULT result = CallWindowProcA(sourceWindowProc, window, message, wParam, lParam);
    record.ms = NowMs() - start;
    record.peakBytes = EndPeak();
    record.calls = GdiplusCallsSoFar() - before;
    arrivals.push_back(record);
    return result;
}

LRESULT CALLBACK WatchEngineDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != NextPageRequest)
        return CallWindowProcA(engineDialogProc, window, message, wParam, lParam);
    double start = NowMs();
    LRESULT result = CallWindowProcA(engineDialogProc, window, message, wParam, lParam);
    engineMs += NowMs() - start;
    return result;
}

// FindWindowA searches top-level windows and does not see message-only ones, so those need a
// second search under HWND_MESSAGE.
HWND FindSessionWindow(const char* className)
{
    HWND window = FindWindowA(className, nullptr);
    return window != nullptr ? window : FindWindowExA(HWND_MESSAGE, nullptr, className, nullptr);
}

// Returns the procedure that was replaced, or null on failure. The watchers must reach it through
// CallWindowProcA, since Windows may return a special handle instead of a plain address.
WNDPROC Watch(HWND window, WNDPROC watcher)
{
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watcher)));
}

} // namespace

bool LoadBenchDsm(std::string* error)
{
    std::string path = ProgramFolder() + "bench\\TWAIN_32.DLL";
    HMODULE dsm = LoadLibraryA(path.c_str());
    if (dsm == nullptr) {
        *error = "cannot load " + path;
        return false;
    }
    // A lookup by bare name can find another TWAIN_32.DLL already in the process; the source would
    // then talk to that one and no notification would reach the bench.
    if (GetModuleHandleA("TWAIN_32.DLL") != dsm) {
        *error = "TWAIN_32.DLL by name is not the bench's (run with WINEDLLOVERRIDES=twain_32=n,b)";
        return false;
    }
    auto listen = reinterpret_cast<BenchDsmListenProc>(
        reinterpret_cast<void*>(GetProcAddress(dsm, "BenchDsmListen")));
    if (listen == nullptr) {
        *error = path + " has no BenchDsmListen";
        return false;
    }
    listen(NoteNotification);
    return true;
}

bool LoadSource(const std::string& path, SourceLink* link, std::string* error)
{
    *link = {};
    link->module = LoadLibraryA(path.c_str());
    if (link->module == nullptr) {
        *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    link->entry = reinterpret_cast<DSENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(link->module, "DS_Entry")));
    if (link->entry == nullptr) {
        *error = path + " exports no DS_Entry";
        return false;
    }
    // With no manager to assign an Id, the application's identity gets a non-zero one here.
    link->app.Id = 1;
    link->app.Version.MajorNum = 1;
    link->app.ProtocolMajor = 2;
    link->app.ProtocolMinor = 0;
    link->app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    strcpy(link->app.Manufacturer, "Quellor");
    strcpy(link->app.ProductFamily, "Bench");
    strcpy(link->app.ProductName, "QLTWAIN bench");
    link->appWindow = CreateAppWindow();
    return true;
}

TW_UINT16 CallSource(SourceLink& link, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                     TW_MEMREF data)
{
    return link.entry(&link.app, DG, DAT, MSG, data);
}

TW_UINT16 ConditionCode(SourceLink& link)
{
    // The 0xFFFF stays in place if the source does not fill the status, so a refused query shows
    // as condition 65535.
    TW_STATUS status = {0xFFFF, 0};
    CallSource(link, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
}

bool OpenSource(SourceLink& link, TW_UINT16 xferMech, std::string* error)
{
    link.source = {};
    link.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &link.source);
    // Set after MSG_GET, because that call fills in the identity and could overwrite an Id set
    // earlier.
    link.source.Id = sourceId;
    if (CallSource(link, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &link.source) != TWRC_SUCCESS) {
        *error = "MSG_OPENDS failed (condition " + std::to_string(ConditionCode(link)) + ")";
        return false;
    }
    TW_CAPABILITY capability = {ICAP_XFERMECH, TWON_ONEVALUE,
                                GlobalAlloc(GHND, sizeof(TW_ONEVALUE))};
    TW_ONEVALUE* value = static_cast<TW_ONEVALUE*>(GlobalLock(capability.hContainer));
    if (value != nullptr) {
        value->ItemType = TWTY_UINT16;
        value->Item = xferMech;
        GlobalUnlock(capability.hContainer);
    }
    // Refused where the scanner type gives no capability table (types 1
    // and 2); the transfer triplets do not depend on it.
    CallSource(link, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    // The application owns the container for MSG_SET, so it is freed here whether or not the
    // source took the value.
    GlobalFree(capability.hContainer);
    return true;
}

bool EnableSource(SourceLink& link, std::string* error)
{
    // Cleared before MSG_ENABLEDS, not after: the source may send its notification during that
    // very call, and a later reset would lose it.
    xferReady = false;
    arrivals.clear();
    engineMs = 0.0;
    TW_USERINTERFACE userInterface = {FALSE, FALSE, link.appWindow};
    if (CallSource(link, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &userInterface) !=
        TWRC_SUCCESS) {
        *error = "MSG_ENABLEDS failed (condition " + std::to_string(ConditionCode(link)) + ")";
        return false;
    }
    return true;
}

void DisableAndCloseSource(SourceLink& link)
{
    // A job cut short by a failure is ended first (refused once it is over).
    TW_PENDINGXFERS pending = {};
    // The three calls step back through the TWAIN states: end the transfers, disable, close. Their
    // results are ignored so that a refused step does not keep the next from being tried.
    CallSource(link, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    TW_USERINTERFACE userInterface = {FALSE, FALSE, link.appWindow};
    CallSource(link, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &userInterface);
    CallSource(link, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &link.source);
    sourceWindowProc = nullptr;
    engineDialogProc = nullptr;
}

bool PumpUntilXferReady(SourceLink& link, DWORD timeoutMs)
{
    // The unsigned difference holds across the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    DWORD start = GetTickCount();
    while (!xferReady) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        bool any = false;
        // The flag is tested before each message is taken, so messages behind the notification
        // stay queued for the caller.
        while (!xferReady && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TW_EVENT event = {&message, MSG_NULL};
            // TWRC_DSEVENT means the source has handled the message itself; dispatching it as well
            // would process it twice.
            if (CallSource(link, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) !=
                TWRC_DSEVENT) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        if (!any)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

// Both windows are looked up before either is changed, so a missing one leaves both as they were.
// Call it once per pair of windows: a second call would save the watcher as its own original, and
// it would call itself without end.
bool WatchSessionWindows()
{
    HWND sourceWindow = FindSessionWindow(messageWindowClass);
    HWND engineDialog = FindSessionWindow(engineDialogClass);
    if (sourceWindow == nullptr || engineDialog == nullptr)
        return false;
    sourceWindowProc = Watch(sourceWindow, WatchSourceWindow);
    engineDialogProc = Watch(engineDialog, WatchEngineDialog);
    return sourceWindowProc != nullptr && engineDialogProc != nullptr;
}

// The reference is to the live vector, which EnableSource clears; copy the records to keep them
// past the next session.
const std::vector<ArrivalRecord>& Arrivals()
{
    return arrivals;
}

double EngineRequestMs()
{
    return engineMs;
}
