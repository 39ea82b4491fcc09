// The Win32 calls of windows.h over POSIX, honest where the source could be
// caught out: every global block is allocated at its exact size and moves
// on every reallocation (so a stale pointer or a byte past the end is an
// AddressSanitizer report), zero-init is honoured and everything else is
// filled with junk, and blocks past a size limit fail.
#include <windows.h>

#include <ctype.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Turns Win32 calls into POSIX ones and lets a fuzz target watch and steer them. Paths pass
// through ShimPosixPath before a file is opened or looked up, and both profile calls parse the INI
// file afresh through SectionEntries, with nothing cached between calls. Global memory handles
// point to GlobalBlock records, whose count and largest request are kept for the target to query.
// The folder given to ShimSetShellFolder feeds both the shell32 lookup and GetTempPathA, so it has
// to be set before code asks for either.
const BYTE uninitialisedByte = 0xCD;

// The handle callers hold is the address of this record, not of the bytes, so the bytes can move
// on a reallocation while the handle stays valid.
struct GlobalBlock {
    BYTE* data;
    size_t size;
    UINT locks;
};

size_t liveBlocks = 0;
size_t largestRequest = 0;
char shellFolder[MAX_PATH] = "";

void NoteRequest(size_t bytes)
{
    // GlobalAlloc and GlobalReAlloc note a request before testing it against shimGlobalLimit, so a
    // refused request for 100 MB still shows up as the largest.
    if (bytes > largestRequest)
        largestRequest = bytes;
}

BYTE* NewData(size_t bytes, UINT flags)
{
    // malloc(0) may return null, which the callers would take for a failure, so an empty block
    // gets one real byte while its recorded size stays 0.
    BYTE* data = static_cast<BYTE*>(malloc(bytes > 0 ? bytes : 1));
    if (data != nullptr)
        memset(data, (flags & GMEM_ZEROINIT) ? 0 : uninitialisedByte, bytes);
    return data;
}

std::string Trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    // isspace is undefined for negative values other than EOF, hence the cast. Text of blanks
    // alone ends with first equal to last and gives an empty string.
    while (first < last && isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// One line of an INI section: its name, and its value after '=' (none
// without one), blanks around both dropped.
struct IniEntry {
    std::string name;
    bool hasValue;
    std::string value;
};

// The entries of every section of that name, in file order; comments and
// empty lines left out.
std::vector<IniEntry> SectionEntries(const char* path, const char* section)
{
    std::vector<IniEntry> entries;
    char posix[MAX_PATH * 2];
    ShimPosixPath(path, posix, sizeof(posix));
    FILE* file = fopen(posix, "rb");
    // A file that cannot be opened looks the same as one without the section: no entries.
    if (file == nullptr)
        return entries;
    bool inSection = false;
    std::string line;
    int c = 0;
    // c starts as 0 to enter the loop and then holds the character that ended the last line. A
    // final line without a newline is therefore still parsed, and the '\r' of a CRLF ending is
    // dropped by Trimmed.
    while (c != EOF) {
        line.clear();
        while ((c = fgetc(file)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            // A header without ']' is skipped and leaves the current section in force. A section
            // that appears twice contributes the entries of both parts.
            if (close != std::string::npos)
                inSection = SameName(Trimmed(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // Only the first '=' splits: "a = b=c" gives the name "a" and the value "b=c".
        size_t equals = text.find('=');
        if (equals == std::string::npos)
            entries.push_back({text, false, ""});
        else
            entries.push_back({Trimmed(text.substr(0, equals)), true,
                               Trimmed(text.substr(equals + 1))});
    }
    fclose(file);
    return entries;
}

// The value of key in section of an INI file, as Windows reads it: names
// without case, blanks around names and values dropped, one pair of quotes
// around a value removed; the first matching key wins.
bool FindIniValue(const char* path, const char* section, const char* key, std::string* value)
{
    for (const IniEntry& entry : SectionEntries(path, section)) {
        if (!entry.hasValue || !SameName(entry.name, key))
            continue;
        *value = entry.value;
        // The size test keeps a lone quote from being matched with itself. Two quotes alone give
        // an empty value, which still counts as found.
        if (value->size() >= 2 && ((*value)[0] == '"' || (*value)[0] == '\'') &&
            value->back() == (*value)[0])
            *value = value->substr(1, value->size() - 2);
        return true;
    }
    return false;
}

// Callers reach this through the pointer from GetProcAddress, so its parameters and stdcall
// convention must match the type they cast to. It assumes room for MAX_PATH characters and reports
// FALSE until a folder is set.
BOOL WINAPI ShellFolderPath(HWND, LPSTR path, int, BOOL)
{
    snprintf(path, MAX_PATH, "%s", shellFolder);
    return shellFolder[0] != '\0';
}

} // namespace

struct ShimModule {
    const char* name;
};
static ShimModule shell32 = {"shell32.dll"};

void ShimSetShellFolder(const char* folder)
{
    snprintf(shellFolder, sizeof(shellFolder), "%s", folder);
}

// "C:\windows\a.ini" becomes "C:/windows/a.ini": the drive is kept, so POSIX sees a relative path
// that starts in a folder named "C:". A path too long for size is cut.
void ShimPosixPath(const char* windowsPath, char* posixPath, size_t size)
{
    snprintf(posixPath, size, "%s", windowsPath);
    for (char* c = posixPath; *c != '\0'; ++c) {
        if (*c == '\\')
            *c = '/';
    }
}

size_t ShimLiveGlobalBlocks()
{
    return liveBlocks;
}

size_t ShimTakeLargestGlobalRequest()
{
    size_t largest = largestRequest;
    largestRequest = 0;
    return largest;
}

HFILE WINAPI _lopen(LPCSTR path, int mode)
{
    if (mode != OF_READ)
        return HFILE_ERROR;
    char posix[MAX_PATH * 2];
    ShimPosixPath(path, posix, sizeof(posix));
    int file = open(posix, O_RDONLY);
    return file < 0 ? HFILE_ERROR : file;
}

UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count)
{
    UINT done = 0;
    // read may deliver fewer bytes than asked for, so it is repeated until count is reached or the
    // file ends. An error gives 0xFFFFFFFF even after some bytes arrived, so callers must test for
    // that before using the result as a length.
    while (done < count) {
        ssize_t got = read(file, static_cast<BYTE*>(buffer) + done, count - done);
        if (got < 0)
            return static_cast<UINT>(HFILE_ERROR);
        if (got == 0)
            break;
        done += static_cast<UINT>(got);
    }
    return done;
}

LONG WINAPI _llseek(HFILE file, LONG offset, int origin)
{
    // Indexed by FILE_BEGIN, FILE_CURRENT and FILE_END, which are 0, 1 and 2; the range check has
    // to come before the lookup.
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < FILE_BEGIN || origin > FILE_END)
        return HFILE_ERROR;
    off_t position = lseek(file, offset, whence[origin]);
    // A position a LONG cannot report fails, as on Windows.
    if (position < 0 || position > 0x7FFFFFFF)
        return HFILE_ERROR;
    return static_cast<LONG>(position);
}

HFILE WINAPI _lclose(HFILE file)
{
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

HANDLE WINAPI FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found)
{
    char posix[MAX_PATH * 2];
    ShimPosixPath(path, posix, sizeof(posix));
    struct stat status;
    // Wildcards are refused, so a search finds at most the one file or folder named. On failure
    // found is left untouched.
    if (strpbrk(path, "*?") != nullptr || stat(posix, &status) != 0)
        return INVALID_HANDLE_VALUE;
    memset(found, 0, sizeof(*found));
    const char* name = strrchr(posix, '/');
    snprintf(found->cFileName, MAX_PATH, "%s", name != nullptr ? name + 1 : posix);
    // The allocation holds no search state; it only gives each search its own non-null handle,
    // which FindClose deletes.
    return reinterpret_cast<HANDLE>(new int(0));
}

BOOL WINAPI FindClose(HANDLE search)
{
    delete static_cast<int*>(search);
    return TRUE;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText,
                                      LPSTR value, DWORD size, LPCSTR path)
{
    if (value == nullptr || size == 0)
        return 0;
    std::string found;
    if (section == nullptr || key == nullptr || !FindIniValue(path, section, key, &found))
        found = defaultText != nullptr ? defaultText : "";
    // One byte is kept for the terminator: a value of 5 characters with size 4 is cut to 3, and 3
    // is returned. Size 0 was turned away above, as size - 1 would wrap.
    size_t length = found.size() < size - 1 ? found.size() : size - 1;
    memcpy(value, found.data(), length);
    value[length] = '\0';
    return static_cast<DWORD>(length);
}

// "name=value" texts each ended by a zero, one more zero at the end; a
// section cut to the buffer gives its size less two.
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR entries, DWORD size, LPCSTR path)
{
    if (entries == nullptr || size < 2)
        return 0;
    std::string all;
    for (const IniEntry& entry : SectionEntries(path, section)) {
        all += entry.name;
        if (entry.hasValue)
            all += "=" + entry.value;
        all.push_back('\0');
    }
    // With size 8, the entries "a=1" and "b=2" take 8 bytes with their zeros, more than the 6
    // allowed; "a=1", its zero and "b=" are copied, two zeros follow and 6 is returned.
    if (all.size() > size - 2) {
        memcpy(entries, all.data(), size - 2);
        entries[size - 2] = '\0';
        entries[size - 1] = '\0';
        return size - 2;
    }
    memcpy(entries, all.data(), all.size());
    entries[all.size()] = '\0';
    // An empty section has no entry that brought its own zero, so the second one is written here.
    if (all.empty())
        entries[1] = '\0';
    return static_cast<DWORD>(all.size());
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes)
{
    NoteRequest(bytes);
    if (bytes > shimGlobalLimit)
        return nullptr;
    GlobalBlock* block = new GlobalBlock{NewData(bytes, flags), bytes, 0};
    if (block->data == nullptr) {
        delete block;
        return nullptr;
    }
    ++liveBlocks;
    return block;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL memory, size_t bytes, UINT flags)
{
    NoteRequest(bytes);
    GlobalBlock* block = static_cast<GlobalBlock*>(memory);
    // A locked block must not move, or the pointer from GlobalLock would dangle. Each failure
    // returns before the old data are touched, so the caller's handle and contents survive it.
    if (block == nullptr || bytes > shimGlobalLimit || block->locks != 0)
        return nullptr;
    BYTE* data = NewData(bytes, flags);
    if (data == nullptr)
        return nullptr;
    // Growing from 10 to 16 bytes copies 10 and leaves the other 6 as NewData filled them, which
    // depends on the flags of this call and not on those of the allocation.
    memcpy(data, block->data, block->size < bytes ? block->size : bytes);
    free(block->data);
    block->data = data;
    block->size = bytes;
    return block;
}

LPVOID WINAPI GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = static_cast<GlobalBlock*>(memory);
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = static_cast<GlobalBlock*>(memory);
    if (block == nullptr || block->locks == 0)
        return FALSE;
    // TRUE means still locked: after two locks the first unlock gives TRUE and the second FALSE.
    // FALSE alone is thus no sign of failure.
    return --block->locks != 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory)
{
    GlobalBlock* block = static_cast<GlobalBlock*>(memory);
    if (block == nullptr)
        return nullptr;
    free(block->data);
    delete block;
    --liveBlocks;
    return nullptr;
}

size_t WINAPI GlobalSize(HGLOBAL memory)
{
    GlobalBlock* block = static_cast<GlobalBlock*>(memory);
    return block != nullptr ? block->size : 0;
}

BOOL WINAPI GetVersionExA(OSVERSIONINFOA* version)
{
    // Windows 7: the settings folder comes from the shell.
    version->dwMajorVersion = 6;
    version->dwMinorVersion = 1;
    version->dwBuildNumber = 7601;
    version->dwPlatformId = 2;
    version->szCSDVersion[0] = '\0';
    return TRUE;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    return static_cast<UINT>(snprintf(buffer, size, "%s", "C:\\windows"));
}

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer)
{
    return static_cast<DWORD>(snprintf(buffer, size, "%s/", shellFolder));
}

HMODULE WINAPI LoadLibraryA(LPCSTR name)
{
    // The handle is the address of the one static record, which GetProcAddress and FreeLibrary
    // compare against; nothing is loaded or counted.
    return strcasecmp(name, shell32.name) == 0 ? &shell32 : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == &shell32 && strcmp(name, "SHGetSpecialFolderPathA") == 0)
        return reinterpret_cast<FARPROC>(ShellFolderPath);
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    return module == &shell32;
}

// File handles are POSIX descriptors plus one, so none is null.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD,
                          HANDLE)
{
    if (access != FILE_APPEND_DATA || disposition != OPEN_ALWAYS)
        return INVALID_HANDLE_VALUE;
    char posix[MAX_PATH * 2];
    ShimPosixPath(path, posix, sizeof(posix));
    int file = open(posix, O_WRONLY | O_APPEND | O_CREAT, 0644);
    // Descriptor 0 becomes handle 1, and WriteFile and CloseHandle subtract the one again. The
    // handles of _lopen are bare descriptors, so the two kinds must not be mixed.
    return file < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(file + 1);
}

BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void*)
{
    ssize_t done = write(static_cast<int>(reinterpret_cast<LONG_PTR>(file)) - 1, buffer, count);
    *written = done < 0 ? 0 : static_cast<DWORD>(done);
    // A short write gives FALSE, while *written still tells how many bytes went out.
    return done == static_cast<ssize_t>(count);
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    return close(static_cast<int>(reinterpret_cast<LONG_PTR>(handle)) - 1) == 0;
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char* value = getenv(name);
    if (value == nullptr)
        return 0;
    DWORD length = static_cast<DWORD>(strlen(value));
    // "abc" needs size 4: with size 3 the buffer stays untouched and 4 is returned, with size 4
    // the text is copied and 3 is returned.
    if (length >= size)
        return length + 1;   // the size needed, as Windows reports it
    memcpy(buffer, value, length + 1);
    return length;
}

void WINAPI GetLocalTime(SYSTEMTIME* now)
{
    struct timeval clock;
    gettimeofday(&clock, nullptr);
    time_t seconds = clock.tv_sec;
    // tm counts years from 1900 and months from 0. The values below follow the member order of
    // SYSTEMTIME, where the weekday comes before the day.
    struct tm local;
    localtime_r(&seconds, &local);
    *now = {static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
            static_cast<WORD>(local.tm_wday),        static_cast<WORD>(local.tm_mday),
            static_cast<WORD>(local.tm_hour),        static_cast<WORD>(local.tm_min),
            static_cast<WORD>(local.tm_sec),         static_cast<WORD>(clock.tv_usec / 1000)};
}

DWORD WINAPI GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}

// The mutex is built inside the caller's opaque bytes; a larger one would overwrite whatever
// follows them, so the build stops instead.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION),
              "a POSIX mutex fits a CRITICAL_SECTION");

static pthread_mutex_t* MutexOf(CRITICAL_SECTION* section)
{
    return reinterpret_cast<pthread_mutex_t*>(section->opaque);
}

void WINAPI InitializeCriticalSection(CRITICAL_SECTION* section)
{
    // This must run before the section is first entered, and the section must then stay at its
    // address, because a POSIX mutex cannot be used through a copy.
    pthread_mutex_init(MutexOf(section), nullptr);
}

void WINAPI DeleteCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_destroy(MutexOf(section));
}

void WINAPI EnterCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_lock(MutexOf(section));
}

void WINAPI LeaveCriticalSection(CRITICAL_SECTION* section)
{
    pthread_mutex_unlock(MutexOf(section));
}
