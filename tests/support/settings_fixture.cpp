/*
 * Composes INI text and writes it below SettingsFolder(); the scanner list and the standard
 * settings both go through WriteSettingsFile, and RemoveSettings deletes the whole tree.
 */
#include "support/settings_fixture.h"

#include <windows.h>

void WriteSettingsFile(const std::string& relativeName, const std::string& iniText)
{
    WriteTextFile(SettingsFolder() + relativeName, iniText);
}

void WriteScannerList(const std::string& iniText)
{
    WriteSettingsFile("RegList.ini", iniText);
}

void WriteStandardSettings(int type, const std::string& name, const std::string& invertLine)
{
    WriteScannerList("[Setting]\r\nType=" + std::to_string(type) +
                     "\r\nDefaultUse=1\r\nRegNum=1\r\n[Scanner1]\r\nName=" + name +
                     "\r\nDefFile=scan1.ini\r\n");
    // With an empty invertLine the section holds just a blank line, so it has no key.
    WriteSettingsFile("scan1.ini", "[Contents]\r\n" + invertLine + "\r\n");
}

void RemoveSettings()
{
    RemoveFolderTree(SettingsFolder());
    // Flush Wine's cache of profile files so the next read sees the change.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr);
}
