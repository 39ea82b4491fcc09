// The scanner list and per-scanner settings files that the UI engine
// writes; the source only reads them, afresh every time.
#pragma once

#include "config/ini_section.h"
#include "config/platform_folders.h"
#include "core/twain.h"

// Resolves the three paths. The scanner list's sections it reads for that
// serve ReadScannerList over the same store, so that one read of the
// settings opens the list once per section.
struct SettingsStore {
    char settingsFolder[pathBufferSize];
    char scannerListPath[pathBufferSize];
    char settingsFilePath[pathBufferSize];
    IniSection settingSection;
    IniSection scannerSection;   // named by "DefaultUse" as text

    SettingsStore();
};

const size_t scannerNameSize = 64;
const TW_INT32 settingAbsent = -1;

struct ScannerListInfo {
    TW_INT32 type;
    TW_INT32 defaultUse;
    TW_INT32 regNum;
    char name[scannerNameSize];
};

struct ScanSettings {
    TW_INT32 invert;
};

// Fills info; the caller keeps info->type as the scanner type.
void ReadScannerList(const SettingsStore& store, ScannerListInfo* info);
void ReadScanSettings(const SettingsStore& store, ScanSettings* settings);
int DefaultSettingsFileExists(const SettingsStore& store);

// Scanner type 4: the capability table is built at the open and the
// identity is filled at load.
const TW_INT32 fullScannerType = 4;

// Scanner types 1 and 2: pages may come as TIFF-wrapped JPEG, "Invert" is
// honoured and the engine's dialog is always shown.
bool IsTiffScannerType(TW_INT32 type);

// True when a "DefFile" value names a file inside the settings folder.
bool IsContainedFileName(const char* name);
