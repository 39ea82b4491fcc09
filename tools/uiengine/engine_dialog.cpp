// The simulated UI engine: fnOpenUI opens a small modeless scan dialog on
// the calling thread and delivers the pages of job.ini to the source's
// message window, one page per NextPageRequest.
#include <stdio.h>
#include <windows.h>

#include "engine/engine_messages.h"
#include "engine_log.h"
#include "job_file.h"
#include "page_writer.h"

namespace {

const char dialogClassName[] = "QLUIENGINEDLG";
const char dialogTitle[] = "Quellor Scan (simulated)";
const char pageSubfolder[] = "QL_TWAIN\\";

// A test (or the Scan button) starts a job with this.
const UINT ScanMessage = WM_USER + 1;

const int scanButtonId = 1002;
const int counterId = 1001;
const int dialogWidth = 260;
const int dialogHeight = 120;
const int controlHeight = 25;

struct EngineState {
    HINSTANCE module;
    char folder[MAX_PATH];       // the library's folder, with a final backslash
    HWND dialog;
    HWND counter;
    HWND sourceWindow;
    JobPlan job;
    bool jobActive;
    int delivered;               // pages of the current job delivered so far
    bool sendToSource;           // deliver synchronously (inside fnOpenUI)
};

EngineState engine = {};

void ShowCounter()
{
    char text[64];
    snprintf(text, sizeof(text), "Page %d of %d%s", engine.delivered, engine.job.pages,
             engine.jobActive ? "" : " - idle");
    SetWindowTextA(engine.counter, text);
}

void PageFolder(char* folder)
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    snprintf(folder, MAX_PATH, "%s%s", temp, pageSubfolder);
    CreateDirectoryA(folder, nullptr);
}

void PostToSource(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (engine.sendToSource)
        SendMessageA(engine.sourceWindow, message, wParam, lParam);
    else
        PostMessageA(engine.sourceWindow, message, wParam, lParam);
}

// The user (or a test through CloseAfterPage) closed the dialog.
void CloseByUser()
{
    LogLine("Close");
    PostToSource(EngineClosedMessage, 0, 0);
    LogLine("EngineClosedMessage");
    DestroyWindow(engine.dialog);
}

void EndJob()
{
    int number = engine.delivered + 1;   // names no page file: nothing to transfer
    engine.jobActive = false;
    PostToSource(PageArrivedMessage, number, ScanEndFlagLastPage);
    LogLine("PageArrived %d 1", number);
    ShowCounter();
}

void DeliverNextPage()
{
    if (!engine.jobActive || engine.delivered >= engine.job.pages) {
        EndJob();
        return;
    }
    int number = engine.delivered + 1;
    char folder[MAX_PATH];
    PageFolder(folder);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s%d", folder, number);
    if (!WritePage(engine.job.page[number - 1], engine.job.tiffJpeg, path))
        LogLine("PageWriteFailed %d", number);
    engine.delivered = number;
    PostToSource(PageArrivedMessage, number, 0);
    LogLine("PageArrived %d 0", number);
    ShowCounter();
    if (engine.job.closeAfterPage == number)
        CloseByUser();
}

void StartJob()
{
    if (engine.jobActive) {
        LogLine("ScanIgnored");
        return;
    }
    LogLine("Scan");
    // The job file is read afresh so a test may change it between jobs.
    ReadJobFile(engine.folder, &engine.job);
    engine.jobActive = true;
    engine.delivered = 0;
    DeliverNextPage();
}

LRESULT OnCommand(WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK:   // the source is done with the dialog
        LogLine("IDOK");
        if (engine.job.hideOnIdok)
            ShowWindow(engine.dialog, SW_HIDE);
        else
            DestroyWindow(engine.dialog);
        return 0;
    case IDCANCEL:
        CloseByUser();
        return 0;
    case scanButtonId:
        StartJob();
        return 0;
    default:
        return 0;
    }
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case NextPageRequest:
        LogLine("NextPageRequest");
        DeliverNextPage();
        return 0;
    case JobDoneMessage:
        LogLine("JobDoneMessage");
        engine.jobActive = false;
        ShowCounter();
        return 0;
    case XferFailedMessage:
        LogLine("XferFailedMessage");
        return 0;
    case ScanMessage:
        StartJob();
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam);
    case WM_CLOSE:
        CloseByUser();
        return 0;
    case WM_DESTROY:
        engine.dialog = nullptr;
        engine.counter = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool RegisterDialogClass()
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DialogProc;
    windowClass.hInstance = engine.module;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = dialogClassName;
    if (RegisterClassExA(&windowClass) != 0)
        return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateChild(const char* className, const char* text, DWORD style, int x, int y, int width,
                 int id)
{
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                           controlHeight, engine.dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), engine.module,
                           nullptr);
}

HWND OpenDialog(HWND parent)
{
    engine.dialog = CreateWindowExA(WS_EX_DLGMODALFRAME, dialogClassName, dialogTitle,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                    CW_USEDEFAULT, dialogWidth, dialogHeight, parent, nullptr,
                                    engine.module, nullptr);
    if (engine.dialog == nullptr)
        return nullptr;
    engine.counter = CreateChild("STATIC", "", 0, 10, 10, 230, counterId);
    CreateChild("BUTTON", "Scan", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 45, 100, scanButtonId);
    CreateChild("BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP, 140, 45, 100, IDCANCEL);
    ShowCounter();
    return engine.dialog;
}

} // namespace

extern "C" __declspec(dllexport) HWND __cdecl fnOpenUI(HWND parent, HWND messageWindow,
                                                       DWORD showUI)
{
    LogLine("fnOpenUI %lu", static_cast<unsigned long>(showUI));
    ReadJobFile(engine.folder, &engine.job);
    engine.sourceWindow = messageWindow;
    engine.jobActive = false;
    engine.delivered = 0;
    if (engine.job.openFails || engine.dialog != nullptr || !RegisterDialogClass())
        return nullptr;
    if (OpenDialog(parent) == nullptr)
        return nullptr;
    if (showUI != 0)
        ShowWindow(engine.dialog, SW_SHOW);
    if (engine.job.firstPageDuringOpen) {
        // As an engine that scans at once may: the source is not enabled yet.
        engine.sendToSource = true;
        StartJob();
        engine.sendToSource = false;
    } else if (engine.job.startAtOnce) {
        // Posted, so the first page arrives once the source is enabled.
        PostMessageA(engine.dialog, ScanMessage, 0, 0);
    }
    return engine.dialog;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        engine.module = module;
        DWORD length = GetModuleFileNameA(module, engine.folder, MAX_PATH);
        while (length > 0 && engine.folder[length - 1] != '\\')
            --length;
        engine.folder[length] = '\0';
        SetLogFolder(engine.folder);
        return TRUE;
    }
    case DLL_PROCESS_DETACH:
        // Unloaded by FreeLibrary: leave no window or class behind that
        // points into this library.
        // An engine that only hides on IDOK is taken to be as careless here.
        if (reserved == nullptr) {
            if (engine.dialog != nullptr && !engine.job.hideOnIdok)
                DestroyWindow(engine.dialog);
            UnregisterClassA(dialogClassName, module);
        }
        return TRUE;
    default:
        return TRUE;
    }
}
