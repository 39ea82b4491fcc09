// What happens when the library is loaded (the module handle) and on its
// first call (the identity the source presents before any application
// opens it).
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include "../../resources/identity_strings.h"
#include "config/settings_store.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "engine/ui_session.h"
#include "entry/startup.h"

namespace {

const TW_UINT16 identityMajorNum = 3;
const TW_UINT16 identityMinorNum = 0;
const TW_UINT16 identityProtocolMajor = 1;
const TW_UINT16 identityProtocolMinor = 8;
const size_t productNameLength = 31;

struct IdentityString {
    UINT id;
    char* field;
};

void FillIdentity(const ScannerListInfo& info)
{
    TW_IDENTITY& identity = sourceContext.sourceIdentity;
    identity.Version.MajorNum = identityMajorNum;
    identity.Version.MinorNum = identityMinorNum;
    identity.Version.Language = TWLG_ENGLISH_USA;
    identity.Version.Country = TWCY_USA;
    identity.ProtocolMajor = identityProtocolMajor;
    identity.ProtocolMinor = identityProtocolMinor;
    // DF_DS2: a TWAIN 2 manager hands over the entry point notifications go through.
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;

    const IdentityString strings[] = {
        {IDS_VERSION_INFO, identity.Version.Info},
        {IDS_MANUFACTURER, identity.Manufacturer},
        {IDS_PRODUCT_FAMILY, identity.ProductFamily},
        {IDS_PRODUCT_NAME, identity.ProductName},
    };
    for (const IdentityString& string : strings) {
        if (LoadStringA(sourceContext.moduleInstance, string.id, string.field,
                        sizeof(TW_STR32)) == 0)
            string.field[0] = '\0';
    }
    // Without a scanner name the resource's product name stays.
    if (info.name[0] != '\0') {
        memset(identity.ProductName, 0, sizeof(identity.ProductName));
        memcpy(identity.ProductName, info.name, strnlen(info.name, productNameLength));
    }
}

// Set again at every load: a static record starts from zero with the library.
bool startupCompleted = false;

} // namespace

void CompleteStartup()
{
    if (startupCompleted)
        return;
    startupCompleted = true;
    // First, so that the rest of the start-up is traced too.
    StartTrace();
    // The C run-time (msvcrt) is shared with the host application, so its
    // locale is not ours to change; paths are widened in the system code
    // page instead, and nothing else here depends on the locale.
    SettingsStore store;
    ScannerListInfo info = {};
    ReadScannerList(store, &info);
    sourceContext.scannerType = info.type;
    if (info.type == fullScannerType && DefaultSettingsFileExists(store))
        FillIdentity(info);
    else
        memset(&sourceContext.sourceIdentity, 0, sizeof(sourceContext.sourceIdentity));
    if (TraceIsOn()) {
        TraceLog("start-up: scanner list %s gives scanner type %ld, settings file %s%s",
                 store.scannerListPath, info.type, store.settingsFilePath,
                 DefaultSettingsFileExists(store) ? "" : " (missing)");
        TraceLog("start-up: identity \"%s\" %s", sourceContext.sourceIdentity.ProductName,
                 sourceContext.sourceIdentity.Version.Info);
    }

    InitCommonControls();
}

// Windows holds the loader lock here: nothing that may load a library or
// wait on another thread (the settings read loads shell32) is done in it.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        sourceContext.moduleInstance = module;
        sourceContext.appIdentity.Id = 0;
        sourceContext.sourceIdentity.Id = 0;
        break;
    case DLL_PROCESS_DETACH:
        CloseJobRecord();
        StopTrace();
        break;
    default:
        break;
    }
    return TRUE;
}
