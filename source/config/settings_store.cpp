#include "config/settings_store.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>


namespace {

const char settingsVendorFolder[] = "Quellor";
const char settingsProductFolder[] = "\\QL_TWAIN2\\";
const char scannerListName[] = "RegList.ini";
const char settingSectionName[] = "Setting";
const char scannerSectionPrefix[] = "Scanner";
const char contentsSection[] = "Contents";
const char typeKey[] = "Type";
const char defaultUseKey[] = "DefaultUse";
const char regNumKey[] = "RegNum";
const char nameKey[] = "Name";
const char defFileKey[] = "DefFile";
const char invertKey[] = "Invert";

// Characters no Windows file name holds: a drive or stream colon, and the
// wildcards that would let the existence test match some other file.
const char refusedNameCharacters[] = ":*?<>\"|";

// The leading decimal integer of a value; non-numeric text gives 0.
bool ParseIniNumber(const char* value, TW_INT32* number)
{
    if (value[0] == '\0')
        return false;
    *number = static_cast<TW_INT32>(strtol(value, nullptr, 10));
    return true;
}

bool SectionNumber(const IniSection& section, const char* key, TW_INT32* number)
{
    char value[pathBufferSize];
    IniSectionText(section, key, value);
    return ParseIniNumber(value, number);
}

// Formats into a path buffer; a result that does not fit leaves it empty,
// so later look-ups fail instead of naming a truncated file.
bool FormatPath(char* buffer, const char* format, const char* first, const char* second)
{
    int length = snprintf(buffer, pathBufferSize, format, first, second);
    if (length < 0 || static_cast<DWORD>(length) >= pathBufferSize) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

bool IsTiffScannerType(TW_INT32 type)
{
    static const TW_INT32 tiffScannerTypes[] = {1, 2};
    for (TW_INT32 tiffType : tiffScannerTypes) {
        if (tiffType == type)
            return true;
    }
    return false;
}

bool IsContainedFileName(const char* name)
{
    if (name[0] == '\\' || name[0] == '/' || strpbrk(name, refusedNameCharacters) != nullptr)
        return false;
    // No ".." path component anywhere.
    const char* component = name;
    while (true) {
        size_t length = strcspn(component, "\\/");
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return false;
        if (component[length] == '\0')
            return true;
        component += length + 1;
    }
}

SettingsStore::SettingsStore()
{
    settingsFolder[0] = '\0';
    scannerListPath[0] = '\0';
    settingsFilePath[0] = '\0';
    ReadIniSection("", "", &settingSection);
    ReadIniSection("", "", &scannerSection);

    char base[pathBufferSize];
    GetSettingsBaseFolder(base, csidlAppData);
    if (base[0] == '\0')
        return;
    char vendor[pathBufferSize];
    if (!FormatPath(vendor, "%s\\%s", base, settingsVendorFolder) ||
        !FormatPath(settingsFolder, "%s%s", vendor, settingsProductFolder) ||
        !FormatPath(scannerListPath, "%s%s", settingsFolder, scannerListName))
        return;

    ReadIniSection(scannerListPath, settingSectionName, &settingSection);
    char defaultUse[pathBufferSize];
    if (!IniSectionText(settingSection, defaultUseKey, defaultUse))
        return;
    // The section is named by the text as written: "01" gives Scanner01.
    char section[pathBufferSize];
    if (!FormatPath(section, "%s%s", scannerSectionPrefix, defaultUse))
        return;
    ReadIniSection(scannerListPath, section, &scannerSection);
    char defFile[pathBufferSize];
    if (!IniSectionText(scannerSection, defFileKey, defFile))
        return;
    // The value comes from a file another program writes: only names inside
    // the settings folder are followed.
    if (!IsContainedFileName(defFile))
        return;
    FormatPath(settingsFilePath, "%s%s", settingsFolder, defFile);
}

void ReadScannerList(const SettingsStore& store, ScannerListInfo* info)
{
    const IniSection& setting = store.settingSection;
    info->type = settingAbsent;
    SectionNumber(setting, typeKey, &info->type);
    info->defaultUse = settingAbsent;
    SectionNumber(setting, defaultUseKey, &info->defaultUse);
    info->regNum = settingAbsent;
    SectionNumber(setting, regNumKey, &info->regNum);
    if (info->regNum <= 0)
        return;

    // Here the section is named by the number: "01" gives Scanner1. Mostly
    // it is the section the store read for the settings file.
    char section[pathBufferSize];
    snprintf(section, sizeof(section), "%s%d", scannerSectionPrefix,
             static_cast<int>(info->defaultUse));
    char name[pathBufferSize];
    bool named = strcmp(section, store.scannerSection.name) == 0
                     ? IniSectionText(store.scannerSection, nameKey, name)
                     : ReadIniText(store.scannerListPath, section, nameKey, name);
    if (named)
        snprintf(info->name, scannerNameSize, "%s", name);
}

void ReadScanSettings(const SettingsStore& store, ScanSettings* settings)
{
    char value[pathBufferSize];
    ReadIniText(store.settingsFilePath, contentsSection, invertKey, value);
    ParseIniNumber(value, &settings->invert);
}

int DefaultSettingsFileExists(const SettingsStore& store)
{
    if (store.settingsFilePath[0] == '\0')
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(store.settingsFilePath, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    return 1;
}
