#include "config/ini_section.h"

#include <string.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Key names compare without regard to case, as the system compares them.
bool SameKeyName(const char* name, size_t length, const char* key)
{
    if (strlen(key) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (AsciiLower(name[i]) != AsciiLower(key[i]))
            return false;
    }
    return true;
}

// The key name's span within an entry once the blanks around it are left out.
void TrimmedName(const char* entry, size_t length, const char** name, size_t* nameLength)
{
    size_t start = 0;
    while (start < length && IsBlank(entry[start]))
        ++start;
    size_t end = length;
    while (end > start && IsBlank(entry[end - 1]))
        --end;
    *name = entry + start;
    *nameLength = end - start;
}

bool AllAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

const char* NextEntry(const char* entry)
{
    return entry + strlen(entry) + 1;
}

// The part of an entry before its '=', all of it without one.
size_t EntryNameLength(const char* entry, const char* equals)
{
    return equals != nullptr ? static_cast<size_t>(equals - entry) : strlen(entry);
}

// A value the per-key read gives as it stands: not cut, no quotes it would
// take off, no blanks it would trim.
bool IsPlainValue(const char* value)
{
    size_t length = strlen(value);
    if (length == 0)
        return true;
    return length < pathBufferSize && !IsQuote(value[0]) && !IsBlank(value[0]) &&
           !IsBlank(value[length - 1]);
}

// The value of the one entry that names key plainly; null when the section
// has none, or more than one, or names it in a form the system may read
// otherwise (blanks around the name, no '=').
const char* FindPlainValue(const IniSection& section, const char* key)
{
    if (!section.complete)
        return nullptr;
    const char* found = nullptr;
    for (const char* entry = section.entries; entry[0] != '\0'; entry = NextEntry(entry)) {
        const char* equals = strchr(entry, '=');
        size_t entryNameLength = EntryNameLength(entry, equals);
        const char* name;
        size_t nameLength;
        TrimmedName(entry, entryNameLength, &name, &nameLength);
        if (!SameKeyName(name, nameLength, key))
            continue;
        if (found != nullptr || equals == nullptr || nameLength != entryNameLength)
            return nullptr;
        found = equals + 1;
    }
    return found != nullptr && IsPlainValue(found) ? found : nullptr;
}

bool Fits(const char* text)
{
    return strlen(text) < pathBufferSize;
}

} // namespace

void ReadIniSection(const char* path, const char* name, IniSection* section)
{
    section->path[0] = '\0';
    section->name[0] = '\0';
    section->entries[0] = '\0';
    section->entries[1] = '\0';
    section->complete = false;
    if (path[0] == '\0' || !Fits(path) || !Fits(name))
        return;
    strcpy(section->path, path);
    strcpy(section->name, name);
    DWORD length = GetPrivateProfileSectionA(name, section->entries, iniSectionBytes, path);
    // The system reports a section cut to the buffer by its size less two.
    if (length >= iniSectionBytes - 2) {
        section->entries[0] = '\0';
        section->entries[1] = '\0';
        return;
    }
    section->complete = true;
    for (const char* entry = section->entries; entry[0] != '\0'; entry = NextEntry(entry)) {
        const char* equals = strchr(entry, '=');
        // Another code page's case rules might match such a name to a key.
        if (!AllAscii(entry, EntryNameLength(entry, equals)))
            section->complete = false;
    }
}

bool IniSectionText(const IniSection& section, const char* key, char* value)
{
    const char* plain = FindPlainValue(section, key);
    if (plain == nullptr)
        return ReadIniText(section.path, section.name, key, value);
    strcpy(value, plain);
    return value[0] != '\0';
}

bool ReadIniText(const char* path, const char* section, const char* key, char* value)
{
    value[0] = '\0';
    if (path[0] == '\0')
        return false;
    GetPrivateProfileStringA(section, key, "", value, pathBufferSize, path);
    return value[0] != '\0';
}
