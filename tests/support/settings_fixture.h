// Writes scanner lists and settings files where the source looks for them
// (the settings folder of the test's Wine prefix) and removes them again.
#pragma once

#include <string>

#include "prefix/prefix_files.h"

// Writes RegList.ini with the given INI text.
void WriteScannerList(const std::string& iniText);
// Writes a file inside the settings folder (subfolders are created).
void WriteSettingsFile(const std::string& relativeName, const std::string& iniText);
// A type-N scanner list whose default scanner is Scanner1 with settings
// file "scan1.ini", and that settings file (with the given Invert line, if any).
void WriteStandardSettings(int type, const std::string& name = "QL Test Scanner",
                           const std::string& invertLine = "");
// Removes the whole settings folder.
void RemoveSettings();
