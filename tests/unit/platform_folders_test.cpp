// The settings base on each Windows generation, seen by probe copies that
// Wine runs as Windows XP, 7 and 10; the shell look-up and the temp path.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <string.h>
#include <string>

#include "config/platform_folders.h"
#include "support/child_process.h"

namespace {

const DWORD probeTimeoutMs = 20000;

std::string ShellFolder(int csidl)
{
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE);
    return path;
}

std::string WindowsFolder()
{
    char path[MAX_PATH] = "";
    GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

// Runs a probe copy to its end and returns what it printed.
std::string RunProbe(const std::string& program, const std::string& mode)
{
    ChildProcess probe;
    if (!StartChild(program, mode, &probe)) {
        ADD_FAILURE() << "cannot start " << program;
        return std::string();
    }
    EXPECT_TRUE(ReadChildUntil(&probe, "", probeTimeoutMs)) << program << " did not finish";
    return probe.received;
}

TEST(PlatformFoldersTest, SettingsBaseFollowsTheReportedMajorVersion)
{
    struct Case {
        const char* program;   // Wine reports the version registered for this name
        const char* generation;
        std::string base;
    };
    const Case cases[] = {
        {"ql_probe_xp.exe", "1", ShellFolder(CSIDL_APPDATA)},           // 5.1
        {"ql_probe_win7.exe", "2", ShellFolder(CSIDL_COMMON_DOCUMENTS)}, // 6.1
        {"ql_probe_win10.exe", "0", WindowsFolder()},                    // 10.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_FALSE(c.base.empty());
        std::string output = RunProbe(c.program, "folders");
        EXPECT_EQ(OutputValue(output, "generation"), c.generation) << output;
        EXPECT_EQ(OutputValue(output, "base"), c.base) << output;
    }
}

TEST(PlatformFoldersTest, ShellLibraryIsFreedAfterEachLookUp)
{
    // The probe does not link shell32, so only the look-up can load it.
    std::string output = RunProbe("ql_probe.exe", "shell");
    EXPECT_EQ(OutputValue(output, "before"), "0") << output;
    EXPECT_EQ(OutputValue(output, "after"), "0") << output;
    EXPECT_EQ(OutputValue(output, "path"), ShellFolder(CSIDL_APPDATA)) << output;
}

TEST(PlatformFoldersTest, ShellFolderPathComesWithoutTrailingBackslash)
{
    char path[pathBufferSize];
    GetShellFolderPath(path, csidlCommonDocuments);
    EXPECT_EQ(std::string(path), ShellFolder(CSIDL_COMMON_DOCUMENTS));
    ASSERT_NE(path[0], '\0');
    EXPECT_NE(path[strlen(path) - 1], '\\');
}

TEST(PlatformFoldersTest, UnknownFolderLeavesTheBufferEmpty)
{
    char path[pathBufferSize];
    memset(path, 'x', sizeof(path));
    GetShellFolderPath(path, 0x7F);   // no such CSIDL
    EXPECT_STREQ(path, "");
}

TEST(PlatformFoldersTest, TempFolderEndsWithABackslash)
{
    char expected[MAX_PATH] = "";
    DWORD expectedLength = GetTempPathA(MAX_PATH, expected);
    char path[pathBufferSize];
    DWORD length = GetTempFolder(pathBufferSize, path);
    EXPECT_EQ(length, expectedLength);
    EXPECT_STREQ(path, expected);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(path[length - 1], '\\');
}

TEST(PlatformFoldersTest, TempFolderThatDoesNotFitIsRefused)
{
    char path[4];
    memset(path, 'x', sizeof(path));
    EXPECT_EQ(GetTempFolder(sizeof(path), path), 0u);
    EXPECT_STREQ(path, "");
}

} // namespace
