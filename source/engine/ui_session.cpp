#include "engine/ui_session.h"

#include <objidl.h>
#include <gdiplus.h>
#include <string.h>

#include "config/settings_store.h"
#include "engine/engine_messages.h"
#include "engine/message_window.h"
#include "core/source_context.h"
#include "core/trace.h"

const char messageWindowClassName[] = "QLTWAINWSDLG";
const char engineLibraryPath[] = "\\TWAIN_32\\QLTWAIN\\Zt5309UIDL.dll";

// The page event lives as long as the engine session that signals it.
void CloseJobRecord()
{
    if (sourceContext.pageArrivedEvent != nullptr)
        CloseHandle(sourceContext.pageArrivedEvent);
    sourceContext.pageArrivedEvent = nullptr;
}

namespace {

const char openUIExport[] = "fnOpenUI";

typedef HWND(__cdecl* OpenUIProc)(HWND parent, HWND messageWindow, DWORD showUI);

void StartGdiplus()
{
    Gdiplus::GdiplusStartupInput input;   // version 1, no callback, no suppression
    Gdiplus::GdiplusStartup(&sourceContext.gdiplusToken, &input, nullptr);
}

void StopGdiplus()
{
    if (sourceContext.gdiplusToken != 0)
        Gdiplus::GdiplusShutdown(sourceContext.gdiplusToken);
    sourceContext.gdiplusToken = 0;
}

// The class goes with the window, so a source unloaded and loaded again
// registers the window procedure of the library as it is now.
void DestroyMessageWindow()
{
    if (sourceContext.messageWindow == nullptr)
        return;
    DestroyWindow(sourceContext.messageWindow);
    sourceContext.messageWindow = nullptr;
    UnregisterClassA(messageWindowClassName, sourceContext.moduleInstance);
}

void UnloadEngine()
{
    // An engine that only hid its dialog must not keep a window whose
    // procedure lies in the library about to be unloaded.
    if (sourceContext.engineWindow != nullptr && IsWindow(sourceContext.engineWindow))
        DestroyWindow(sourceContext.engineWindow);
    if (sourceContext.engineLibrary != nullptr)
        FreeLibrary(sourceContext.engineLibrary);
    sourceContext.engineLibrary = nullptr;
    sourceContext.engineWindow = nullptr;
}

// Closes the engine's dialog (handled before SendMessage returns), unloads
// the engine and stops GDI+.
void StopEngine()
{
    if (sourceContext.engineWindow != nullptr)
        SendToEngine(WM_COMMAND, IDOK, 0);
    UnloadEngine();
    CloseJobRecord();
    sourceContext.state = StateOpen;
    StopGdiplus();
}

void OpenEngine(const TW_USERINTERFACE* userInterface)
{
    char path[pathBufferSize] = "";
    UINT length = GetWindowsDirectoryA(path, pathBufferSize);
    if (length == 0 || length + sizeof(engineLibraryPath) > pathBufferSize)
        path[0] = '\0';
    else
        strcat(path, engineLibraryPath);

    sourceContext.engineLibrary = LoadLibraryA(path);
    if (sourceContext.engineLibrary == nullptr) {
        TraceLog("engine not loaded: %s (error %lu)", path, GetLastError());
        return;
    }
    OpenUIProc openUI = reinterpret_cast<OpenUIProc>(
        reinterpret_cast<void*>(GetProcAddress(sourceContext.engineLibrary, openUIExport)));
    if (openUI == nullptr) {
        TraceLog("engine %s has no %s", path, openUIExport);
        return;
    }
    sourceContext.engineWindow = openUI(static_cast<HWND>(userInterface->hParent),
                                        sourceContext.messageWindow,
                                        static_cast<DWORD>(userInterface->ShowUI));
    TraceLog("%s (ShowUI %u) gave %s", openUIExport, static_cast<unsigned>(userInterface->ShowUI),
             sourceContext.engineWindow != nullptr ? "the engine dialog" : "no dialog");
}

// Each job starts afresh: a disable mid-job must not leave the first page
// of the next job unannounced.
void StartJobRecord()
{
    CloseJobRecord();
    sourceContext.pageArrivedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    sourceContext.xferReadySent = 0;
    sourceContext.engineClosed = 0;
}

} // namespace

// DG_CONTROL / DAT_USERINTERFACE
TW_UINT16 UserInterfaceMsg(TripletCall* call)
{
    switch (call->MSG) {
    case MSG_ENABLEDS:
        TraceLog("MSG_ENABLEDS\r\n");
        return EnableDS(static_cast<const TW_USERINTERFACE*>(call->data));
    case MSG_DISABLEDS:
        TraceLog("MSG_DISABLEDS\r\n");
        return DisableDS();
    default:
        return FailWith(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 EnableDS(const TW_USERINTERFACE* userInterface)
{
    if (sourceContext.state != StateOpen)
        return FailWith(TWCC_SEQERROR);
    if (userInterface == nullptr)
        return FailWith(TWCC_BADVALUE);

    StartGdiplus();
    sourceContext.messageWindow = nullptr;
    sourceContext.engineWindow = nullptr;
    RegisterMessageWindowClass();   // still registered from an earlier enable: fine
    CreateMessageWindow();
    // Before the engine opens: an engine that scans at once may deliver its
    // first page inside fnOpenUI, and that page must be announced.
    StartJobRecord();

    SettingsStore store;
    ScannerListInfo info = {};
    ReadScannerList(store, &info);
    sourceContext.scannerType = info.type;
    if (DefaultSettingsFileExists(store))
        OpenEngine(userInterface);
    else
        TraceLog("engine not opened: the default scanner has no settings file");

    if (sourceContext.engineWindow == nullptr) {
        // Leave nothing running that the next enable would start again.
        UnloadEngine();
        CloseJobRecord();
        DestroyMessageWindow();
        StopGdiplus();
        sourceContext.state = StateOpen;
        return FailWith(TWCC_LOWMEMORY);
    }

    if (userInterface->ShowUI != 0 || IsTiffScannerType(sourceContext.scannerType))
        ShowWindow(sourceContext.engineWindow, SW_SHOW);
    // A first page delivered inside fnOpenUI has already made it 600.
    if (sourceContext.state == StateOpen)
        sourceContext.state = StateEnabled;
    return TWRC_SUCCESS;
}

TW_UINT16 DisableDS()
{
    TW_UINT16 result = TWRC_SUCCESS;
    if (StateIsOneOf(StatesEnabledToTransferring))
        StopEngine();
    else
        result = FailWith(TWCC_SEQERROR);

    // No close request: in state 400 it means nothing, and a manager queues
    // it for the next enable, where it would end the next job at once.
    DestroyMessageWindow();
    return result;
}

void EndEngineSession()
{
    if (!StateIsOneOf(StatesEnabledToTransferring))
        return;
    StopEngine();
    DestroyMessageWindow();
}

bool RegisterMessageWindowClass()
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = MessageWindowProc;
    windowClass.hInstance = sourceContext.moduleInstance;
    windowClass.lpszClassName = messageWindowClassName;
    return RegisterClassExA(&windowClass) != 0;
}

bool CreateMessageWindow()
{
    sourceContext.messageWindow =
        CreateWindowExA(WS_EX_TOOLWINDOW, messageWindowClassName, nullptr, 0, CW_USEDEFAULT, 0,
                        CW_USEDEFAULT, 0, nullptr, nullptr, sourceContext.moduleInstance,
                        nullptr);
    return sourceContext.messageWindow != nullptr;
}
