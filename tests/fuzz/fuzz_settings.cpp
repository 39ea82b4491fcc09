// The settings store on any scanner list and settings file: paths stay
// inside their 260 bytes and the settings folder, the scanner name inside
// its field, and the existence test agrees with the file system.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "config/settings_store.h"
#include "fuzz_support.h"

namespace {

// The input: the scanner list, a zero byte, the default scanner's settings file.
struct SettingsInput {
    std::string scannerList;
    std::string settingsFile;
};

SettingsInput Split(const uint8_t* data, size_t size)
{
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t listSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    SettingsInput input;
    input.scannerList.assign(reinterpret_cast<const char*>(data), listSize);
    if (zero != nullptr)
        input.settingsFile.assign(reinterpret_cast<const char*>(zero + 1), size - listSize - 1);
    return input;
}

// The settings folder as the store forms it, made once.
const std::string& PosixSettingsFolder()
{
    static const std::string folder = [] {
        std::string base = WorkFolder() + "/shell";
        ShimSetShellFolder(base.c_str());
        for (const char* part : {"", "/Quellor", "/Quellor/QL_TWAIN2"}) {
            if (mkdir((base + part).c_str(), 0700) != 0)
                abort();
        }
        return base + "/Quellor/QL_TWAIN2/";
    }();
    return folder;
}

bool Terminated(const char* field, size_t size)
{
    return memchr(field, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = PosixSettingsFolder();
    SettingsInput input = Split(data, size);
    const std::string listPath = folder + "RegList.ini";
    if (!WriteFile(listPath, reinterpret_cast<const uint8_t*>(input.scannerList.data()),
                   input.scannerList.size()))
        abort();

    SettingsStore store;
    FUZZ_CHECK(Terminated(store.settingsFolder, pathBufferSize));
    FUZZ_CHECK(Terminated(store.scannerListPath, pathBufferSize));
    FUZZ_CHECK(Terminated(store.settingsFilePath, pathBufferSize));
    size_t folderLength = strlen(store.settingsFolder);
    FUZZ_CHECK(folderLength > 0 && store.settingsFolder[folderLength - 1] == '\\');
    FUZZ_CHECK(std::string(store.scannerListPath) ==
               std::string(store.settingsFolder) + "RegList.ini");
    // A settings file is only ever a name inside the settings folder.
    std::string settingsPath = store.settingsFilePath;
    if (!settingsPath.empty()) {
        FUZZ_CHECK(settingsPath.compare(0, folderLength, store.settingsFolder) == 0);
        FUZZ_CHECK(settingsPath.size() > folderLength);
        FUZZ_CHECK(IsContainedFileName(settingsPath.c_str() + folderLength));
    }

    ScannerListInfo info;
    memset(&info, 0, sizeof(info));
    ReadScannerList(store, &info);
    FUZZ_CHECK(Terminated(info.name, scannerNameSize));
    FUZZ_CHECK(info.regNum > 0 || info.name[0] == '\0');

    // The settings file, where the parent folder exists (no subfolder is made).
    std::string written;
    if (!settingsPath.empty()) {
        char posix[pathBufferSize * 2];
        ShimPosixPath(settingsPath.c_str(), posix, sizeof(posix));
        if (std::string(posix) != folder + "RegList.ini" &&
            WriteFile(posix, reinterpret_cast<const uint8_t*>(input.settingsFile.data()),
                      input.settingsFile.size()))
            written = posix;
    }
    int exists = DefaultSettingsFileExists(store);
    FUZZ_CHECK(exists == 0 || exists == 1);
    FUZZ_CHECK(written.empty() || exists == 1);
    FUZZ_CHECK(!settingsPath.empty() || exists == 0);
    ScanSettings settings = {settingAbsent};
    ReadScanSettings(store, &settings);
    if (!written.empty() && input.settingsFile.empty())
        FUZZ_CHECK(settings.invert == settingAbsent);
    if (!written.empty())
        remove(written.c_str());
    return 0;
}
