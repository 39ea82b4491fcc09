// The installer package as an office's IT deploys it: msiexec installs,
// upgrades and removes it silently. These tests run in a Wine prefix of
// their own (tests/package/package-prefix), where they may install and
// remove freely.
#include <gtest/gtest.h>

#include <windows.h>

#include <msi.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "support/ds_harness.h"
#include "support/engine_fixture.h"
#include "support/settings_fixture.h"
#include "version.h"

namespace {

// Runs msiexec for real and judges the outcome from the files on disk and the Windows Installer's
// list of products. Package records pair an .msi with the source file it should put in place, so
// installed bytes can be compared with built ones. The installed products, the source's folder and
// the settings are state shared by the tests, and PackageTest clears them before and after each
// one. The packages, including those of the other two versions, have to be built before the tests
// run.
const DWORD msiexecTimeoutMs = 60000;
// Stands for an exit code that was never obtained. It equals neither ERROR_SUCCESS nor
// ERROR_INSTALL_FAILURE, so a hung msiexec fails the comparisons made here.
const DWORD msiexecTimedOut = 0xFFFFFFFF;
const char scannerName[] = "QL Package Scanner";

// A package the build made: its version, its file and the source it holds.
struct Package {
    std::string version;
    std::string msi;
    std::string dataSource;
};

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH] = "";
    // GetFullPathNameA gives 0 on failure and the size needed when the buffer is too small; in
    // both cases the path is returned as it came.
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full) : path;
}

// The build folder: the test program lies in its bin\.
std::string BuildFolder()
{
    return FullPath(ProgramFolder() + "..\\");
}

// The package scripts/package builds, with the source as built.
Package OwnPackage()
{
    return {QL_VERSION, BuildFolder() + "QLTWAIN-" QL_VERSION ".msi",
            ProgramFolder() + "QLTWAIN.ds"};
}

// A test package of another version, with its own marked copy of the source.
Package TestPackage(const std::string& version)
{
    std::string folder = BuildFolder() + "package\\";
    return {version, folder + "QLTWAIN-" + version + ".msi",
            folder + version + "\\QLTWAIN.ds"};
}

std::string WindowsFolder()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    return windows;
}

std::string InstalledFolder()
{
    return WindowsFolder() + "\\twain_32\\QLTWAIN";
}

std::string InstalledSource()
{
    return InstalledFolder() + "\\QLTWAIN.ds";
}

bool Exists(const std::string& path)
{
    // Holds for folders as well as files, which the checks on InstalledFolder rely on.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    // Two unreadable files would compare as equal, so a comparison means something only when one
    // side is known to have contents.
    if (file == nullptr)
        return bytes;
    char chunk[65536];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.append(chunk, read);
    fclose(file);
    return bytes;
}

// Runs msiexec with the given arguments, its output to NUL; its exit code.
DWORD RunMsiexec(const std::string& arguments)
{
    // The TRUE here and the one passed to CreateProcessA are both needed before the child can use
    // the NUL handle for its standard streams.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             0, nullptr);
    // CreateProcessA wants a command line it may write to, hence a string of its own rather than a
    // constant.
    std::string commandLine = "msiexec.exe " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION started = {};
    BOOL created = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &started);
    CloseHandle(nul);
    if (!created)
        return GetLastError();
    CloseHandle(started.hThread);
    // Keeps this value when the wait runs out; the process is then ended rather than left running
    // into the next test.
    DWORD exitCode = msiexecTimedOut;
    if (WaitForSingleObject(started.hProcess, msiexecTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(started.hProcess, &exitCode);
    else
        TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hProcess);
    return exitCode;
}

DWORD Install(const Package& package)
{
    // The quotes keep a path with blanks together as one argument. /qn shows no dialogs, which
    // nobody would be there to answer.
    return RunMsiexec("/i \"" + package.msi + "\" /qn");
}

// The installed products of this package's family (its UpgradeCode).
std::vector<std::string> InstalledProductCodes()
{
    std::vector<std::string> codes;
    // A product code is 38 characters with its braces, plus the terminating zero.
    char code[39];
    // The index has to run from 0 without gaps. Any result other than ERROR_SUCCESS ends the list,
    // an error as well as its regular end.
    for (DWORD index = 0;
         MsiEnumRelatedProductsA(QL_UPGRADE_CODE, 0, index, code) == ERROR_SUCCESS; ++index)
        codes.push_back(code);
    return codes;
}

std::vector<std::string> InstalledVersions()
{
    std::vector<std::string> versions;
    for (const std::string& code : InstalledProductCodes()) {
        char version[64] = "";
        // Goes in as the buffer's size and comes back as the text's length, so it is set anew for
        // each product.
        DWORD length = sizeof(version);
        // A product whose version cannot be read keeps a place in the list, so that comparing the
        // list fails instead of passing with one product overlooked.
        if (MsiGetProductInfoA(code.c_str(), INSTALLPROPERTY_VERSIONSTRING, version,
                               &length) != ERROR_SUCCESS)
            strcpy(version, "(unreadable)");
        versions.push_back(version);
    }
    return versions;
}

// A file of the scanner's own software as a test laid it out.
struct FileSnapshot {
    std::string path;
    std::string bytes;
    // Catches a file rewritten with the same bytes, which comparing contents would miss.
    FILETIME written;
};

FILETIME LastWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

FileSnapshot Snapshot(const std::string& path)
{
    return {path, ReadBytes(path), LastWriteTime(path)};
}

// A failed ASSERT returns from this helper alone, so a caller's loop still goes on to the next
// file.
void ExpectUnchanged(const FileSnapshot& before)
{
    SCOPED_TRACE(before.path);
    ASSERT_TRUE(Exists(before.path));
    EXPECT_TRUE(ReadBytes(before.path) == before.bytes) << "its contents changed";
    FILETIME written = LastWriteTime(before.path);
    EXPECT_EQ(CompareFileTime(&written, &before.written), 0) << "it was rewritten";
}

class PackageTest : public ::testing::Test {
protected:
    // Every case starts with nothing of the package and nothing of the
    // scanner's software in the prefix.
    void SetUp() override
    {
        // A run that was broken off never reached TearDown, so cleaning up comes first and the
        // assertions then confirm that it worked.
        RemoveEverything();
        ASSERT_TRUE(InstalledProductCodes().empty()) << "an earlier version stays installed";
        ASSERT_FALSE(Exists(InstalledFolder()));
    }
    void TearDown() override
    {
        // Windows does not delete a DLL while it is loaded, so the source is unloaded before its
        // folder is removed.
        UnloadDataSource(&ds);
        RemoveEverything();
    }

    static void RemoveEverything()
    {
        // The codes are all collected before the first removal, so uninstalling cannot shift the
        // index of the enumeration. Exit codes are ignored here; a product that stays is caught by
        // SetUp.
        for (const std::string& code : InstalledProductCodes())
            RunMsiexec("/x " + code + " /qn");
        // Uninstalling leaves files the package did not bring, such as the engine's, so the folder
        // is cleared separately.
        RemoveFolderTree(InstalledFolder());
        RemoveSettings();
    }

    const Package own = OwnPackage();
    const Package higher = TestPackage(QL_HIGHER_VERSION);
    const Package lower = TestPackage(QL_LOWER_VERSION);
    DsSession ds;
};

TEST_F(PackageTest, InstallPutsTheBuiltSourceWhereSourceManagersLook)
{
    ASSERT_TRUE(Exists(own.msi)) << own.msi;
    ASSERT_EQ(Install(own), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(Exists(InstalledSource()));
    std::string built = ReadBytes(own.dataSource);
    ASSERT_FALSE(built.empty());
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(ReadBytes(InstalledSource()) == built) << "the installed file differs";
    EXPECT_EQ(InstalledVersions(), std::vector<std::string>{QL_VERSION});

    // Loaded from there, it is the source, and its identity reports the
    // package's version.
    WriteStandardSettings(4, scannerName);
    ASSERT_TRUE(LoadDataSourceFrom(&ds, InstalledSource()));
    char loaded[MAX_PATH] = "";
    // A copy of the source loaded from elsewhere could give the same answers, so the module's own
    // path is checked, without case as Windows paths are.
    GetModuleFileNameA(ds.module, loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(loaded, InstalledSource().c_str()), 0) << loaded;
    TW_IDENTITY identity;
    // The fill makes a field the source leaves unwritten stand out; from a zeroed structure the
    // expected Id of 0 would pass unset.
    memset(&identity, 0xCC, sizeof(identity));
    ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
    EXPECT_EQ(identity.Id, 0u);
    EXPECT_STREQ(identity.Manufacturer, "TWAIN Working Group");
    EXPECT_STREQ(identity.ProductFamily, "QUELLOR CORPORATION");
    EXPECT_STREQ(identity.ProductName, scannerName);
    EXPECT_EQ(identity.Version.MajorNum, 3);
    EXPECT_EQ(identity.Version.MinorNum, 0);
    EXPECT_STREQ(identity.Version.Info, "Version " QL_VERSION);
    EXPECT_EQ(identity.Version.Language, TWLG_ENGLISH_USA);
    EXPECT_EQ(identity.Version.Country, TWCY_USA);
    EXPECT_EQ(identity.ProtocolMajor, 1);
    EXPECT_EQ(identity.ProtocolMinor, 8);
    EXPECT_EQ(identity.SupportedGroups, static_cast<TW_UINT32>(DG_CONTROL | DG_IMAGE | DF_DS2));
    EXPECT_EQ(OpenSource(ds), TWRC_SUCCESS);
    EXPECT_EQ(CloseSource(ds), TWRC_SUCCESS);
}

TEST_F(PackageTest, HigherVersionReplacesTheInstalledOne)
{
    ASSERT_EQ(Install(own), static_cast<DWORD>(ERROR_SUCCESS));
    std::string newer = ReadBytes(higher.dataSource);
    ASSERT_FALSE(newer.empty());
    // If the two files were alike, a replacement could not be told from no change at all.
    ASSERT_FALSE(newer == ReadBytes(InstalledSource()));

    ASSERT_EQ(Install(higher), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(ReadBytes(InstalledSource()) == newer) << "the file was not replaced";
    // A single entry also shows that the old product was removed and not left registered beside
    // the new one.
    EXPECT_EQ(InstalledVersions(), std::vector<std::string>{higher.version});
}

TEST_F(PackageTest, LowerVersionIsRefusedAndTheInstalledOneStays)
{
    ASSERT_EQ(Install(own), static_cast<DWORD>(ERROR_SUCCESS));
    // Makes sure that the failure expected next is not simply due to a package that is absent.
    ASSERT_TRUE(Exists(lower.msi)) << lower.msi;

    EXPECT_EQ(Install(lower), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_TRUE(ReadBytes(InstalledSource()) == ReadBytes(own.dataSource))
        << "the installed file changed";
    EXPECT_EQ(InstalledVersions(), std::vector<std::string>{QL_VERSION});
}

TEST_F(PackageTest, RemovalTakesTheSourceAndItsEmptyFolder)
{
    ASSERT_EQ(Install(own), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_TRUE(Exists(InstalledSource()));

    // Removal goes by the .msi file here and by product code in the next test, so both ways are
    // covered.
    ASSERT_EQ(RunMsiexec("/x \"" + own.msi + "\" /qn"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(InstalledSource()));
    EXPECT_FALSE(Exists(InstalledFolder()));
    // The system's own folder of sources stays.
    EXPECT_TRUE(Exists(WindowsFolder() + "\\twain_32"));
    EXPECT_TRUE(InstalledProductCodes().empty());
}

// The engine shares the source's folder, so that folder stays with it.
TEST_F(PackageTest, RemovalLeavesTheScannerSoftwaresFilesAlone)
{
    ASSERT_TRUE(InstallEngine());
    WriteStandardSettings(4, scannerName);
    // Taken after the engine and settings are laid out and before the install, so that a
    // difference found later arose while msiexec installed or removed the package.
    const std::vector<FileSnapshot> laidOut = {
        Snapshot(EngineFolder() + "Zt5309UIDL.dll"),
        Snapshot(SettingsFolder() + "RegList.ini"),
        Snapshot(SettingsFolder() + "scan1.ini"),
    };
    for (const FileSnapshot& file : laidOut)
        ASSERT_FALSE(file.bytes.empty()) << file.path;

    ASSERT_EQ(Install(own), static_cast<DWORD>(ERROR_SUCCESS));
    for (const FileSnapshot& file : laidOut)
        ExpectUnchanged(file);
    std::vector<std::string> codes = InstalledProductCodes();
    // Has to be an ASSERT, since codes[0] below needs an element to exist.
    ASSERT_EQ(codes.size(), 1u);

    ASSERT_EQ(RunMsiexec("/x " + codes[0] + " /qn"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(Exists(InstalledSource()));
    for (const FileSnapshot& file : laidOut)
        ExpectUnchanged(file);
    EXPECT_TRUE(InstalledProductCodes().empty());
}

} // namespace
