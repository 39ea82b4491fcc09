// One section of an INI file read in one call, so that a settings read
// opens a file once and not once per key. Every value is the one the
// system's own per-key read gives: a key the section does not show plainly
// is asked of that read.
#pragma once

#include "config/platform_folders.h"

// Room for the sections of the scanner list; a larger one is read key by key.
const DWORD iniSectionBytes = 4096;

struct IniSection {
    char path[pathBufferSize];         // empty: nothing read, every key absent
    char name[pathBufferSize];
    char entries[iniSectionBytes];     // "key=value" texts, each ended by a zero; an empty one last
    bool complete;                     // the whole section fitted, every key name in ASCII
};

// Reads section name of the file at path. A path or name that does not fit
// leaves the section empty, with every key absent.
void ReadIniSection(const char* path, const char* name, IniSection* section);

// The value of key as GetPrivateProfileStringA gives it with an empty
// default into pathBufferSize bytes; false when it is absent or empty.
bool IniSectionText(const IniSection& section, const char* key, char* value);

// One key read on its own, with the same meaning.
bool ReadIniText(const char* path, const char* section, const char* key, char* value);
