/*
 * Sets up and tears down a complete scanning session around a simulated UI engine. The engine is
 * controlled through job.ini and observed through engine.log, both in its folder, while the fake
 * manager's records show what the source notified. Messages reach the source through ProcessEvent,
 * which the pumping helpers call for each one. The probe hook shares two file-level variables with
 * the fixture, so one source is probed at a time.
 */
#include "support/engine_fixture.h"

#include "support/image_fixtures.h"
#include "support/settings_fixture.h"

const char engineDialogClass[] = "QLUIENGINEDLG";

static const char engineLibraryName[] = "Zt5309UIDL.dll";

bool InstallEngine()
{
    std::string windows = EngineFolder();
    // CreateDirectoryA makes a single level, so the parent comes first. It is found by cutting
    // nine characters, which ties this line to the length of the engine folder's last name and its
    // separator. Failures are ignored because the folders may already exist.
    CreateDirectoryA(windows.substr(0, windows.size() - 9).c_str(), nullptr);   // TWAIN_32
    CreateDirectoryA(windows.c_str(), nullptr);
    DeleteFileA((windows + "engine.log").c_str());
    DeleteFileA((windows + "job.ini").c_str());
    return CopyFileA((ProgramFolder() + engineLibraryName).c_str(),
                     (windows + engineLibraryName).c_str(), FALSE) != 0;
}

void RemoveEngine()
{
    RemoveFolderTree(EngineFolder());
}

void WriteJobFile(const std::string& iniText)
{
    WriteTextFile(EngineFolder() + "job.ini", iniText);
}

std::string JobOfFiles(const std::vector<std::string>& files, const std::string& extra)
{
    // Extra follows the [Job] keys directly, so it must end with a line break or the first page
    // heading would join its last line. Sections count from 1: two files give Pages=2, [Page1] and
    // [Page2].
    std::string job = "[Job]\r\nStartAtOnce=1\r\nPages=" + std::to_string(files.size()) + "\r\n" +
                      extra;
    for (size_t i = 0; i < files.size(); ++i)
        job += "[Page" + std::to_string(i + 1) + "]\r\nSource=file\r\nFile=" + files[i] + "\r\n";
    return job;
}

std::vector<std::string> ReadEngineLog()
{
    return ReadTextLines(EngineFolder() + "engine.log");
}

bool EngineLogHas(const std::string& line)
{
    for (const std::string& entry : ReadEngineLog()) {
        if (entry == line)
            return true;
    }
    return false;
}

int EngineLogCount(const std::string& line)
{
    int count = 0;
    for (const std::string& entry : ReadEngineLog())
        count += entry == line;
    return count;
}

void CleanPageFolder()
{
    RemoveFolderTree(EnginePageFolder());
}

HWND FindEngineDialog()
{
    return FindWindowA(engineDialogClass, nullptr);
}

HWND FindMessageWindow()
{
    return FindWindowA("QLTWAINWSDLG", nullptr);
}

TW_UINT16 ProcessEvent(DsSession& ds, MSG* message, TW_UINT16* twMessage)
{
    TW_EVENT event = {message, MSG_XFERREADY};   // the source overwrites it for its own events
    TW_UINT16 result = CallSource(ds, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    if (twMessage)
        *twMessage = event.TWMessage;
    return result;
}

void PumpFor(DsSession& ds, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    // The time-out is set a second beyond the wanted time, so the condition normally ends the
    // loop.
    PumpUntil(ds, [&] { return GetTickCount() - start >= milliseconds; }, milliseconds + 1000);
}

void SendNextPageRequest()
{
    // A local can be passed by address because SendMessageA returns only after the dialog has
    // handled the message.
    DWORD unused = 0;
    SendMessageA(FindEngineDialog(), NextPageRequest, 0, reinterpret_cast<LPARAM>(&unused));
}

std::vector<DsmCall> Notifications(const FakeDsm& dsm, TW_UINT16 MSG)
{
    std::vector<DsmCall> found;
    for (int i = 0; i < dsm.callCount(); ++i) {
        const DsmCall* call = dsm.call(i);
        if (call->DG == DG_CONTROL && call->DAT == DAT_NULL && call->MSG == MSG)
            found.push_back(*call);
    }
    return found;
}

static DsSession* probedSource = nullptr;
static std::vector<TW_UINT16> probes;

// The hook receives no context argument, so the source to ask is kept in probedSource; a null
// there switches probing off. What gets recorded is the return code, not the image information.
static void ProbeHook(const DsmCall* call)
{
    if (probedSource == nullptr || call->MSG != MSG_XFERREADY)
        return;
    TW_IMAGEINFO info = {};
    probes.push_back(CallSource(*probedSource, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info));
}

void ProbeStateAtXferReady(FakeDsm& dsm, DsSession* ds)
{
    probedSource = ds;
    probes.clear();
    dsm.setHook(ProbeHook);
}

const std::vector<TW_UINT16>& XferReadyProbes()
{
    return probes;
}

void EngineSessionTest::SetUp()
{
    RemoveSettings();
    WriteStandardSettings(4);
    CleanPageFolder();
    ASSERT_TRUE(InstallEngine());
    if (loadFakeDsm) {
        ASSERT_TRUE(LoadFakeDsm(&dsm));
        dsm.reset();
    }
    ASSERT_TRUE(LoadDataSource(&ds));
}

// googletest calls this even when an ASSERT stopped SetUp early, hence the checks on ds.entry and
// dsm.setHook. The source is disabled, closed and unloaded before the engine's files go, since
// Windows does not delete a DLL that is still loaded. The hook and probedSource are cleared
// because ds ends with the test.
void EngineSessionTest::TearDown()
{
    if (ds.entry) {
        Disable();
        CloseSource(ds);
    }
    UnloadDataSource(&ds);
    if (dsm.setHook)
        dsm.setHook(nullptr);
    probedSource = nullptr;
    RemoveEngine();
    RemoveSettings();
    CleanPageFolder();
}

TW_UINT16 EngineSessionTest::Enable(TW_BOOL showUI)
{
    TW_USERINTERFACE userInterface = {showUI, FALSE, nullptr};
    return CallSource(ds, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &userInterface);
}

TW_UINT16 EngineSessionTest::Disable()
{
    TW_USERINTERFACE userInterface = {};
    return CallSource(ds, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &userInterface);
}
