// Reading the scanner list and a scanner's settings file from the settings
// folder of the test's Wine prefix.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "config/settings_store.h"
#include "core/source_context.h"
#include "support/settings_fixture.h"

namespace {

// Tests write ini files into the settings folder, build a SettingsStore over them and compare the
// path it resolved and the values read through it. The files that decide the path come first,
// because settingsFilePath is examined as soon as the store exists. The text of DefaultUse picks
// the section whose DefFile gives that path, and ReadScanSettings then reads Invert from the file.
// Output fields start from preset values, so a test can tell a field left alone from one that was
// written.
const char presetName[] = "preset";
const TW_INT32 presetInvert = -1;

// Settings are removed on both sides of a test: before it, so leftovers of an aborted run cannot
// count, and after it, so later tests start without a scanner list.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveSettings(); }
    void TearDown() override { RemoveSettings(); }
};

// What a store and a ReadScannerList over it give for one scanner list.
struct ScannerListResult {
    // Held as a string of its own because the store it is copied from ends with ReadWith.
    std::string settingsFilePath;
    TW_INT32 type;
    TW_INT32 defaultUse;
    TW_INT32 regNum;
    std::string name;
};

// Clears the folder first, so a null regList really means that no list exists and nothing carries
// over from the previous case.
ScannerListResult ReadWith(const char* regList)
{
    RemoveSettings();
    if (regList != nullptr)
        WriteScannerList(regList);
    SettingsStore store;
    // The numbers start at 0, so a -1 expected for an absent key must have been written by
    // ReadScannerList.
    ScannerListInfo info = {};
    snprintf(info.name, sizeof(info.name), "%s", presetName);
    ReadScannerList(store, &info);
    return {store.settingsFilePath, info.type, info.defaultUse, info.regNum, info.name};
}

TEST_F(SettingsStoreTest, PathsLieInTheQuellorFolderOfTheSettingsBase)
{
    SettingsStore store;
    EXPECT_EQ(std::string(store.settingsFolder), SettingsFolder());
    // File names are joined to SettingsFolder() without a separator, here and below, so its result
    // has to end in one.
    EXPECT_EQ(std::string(store.scannerListPath), SettingsFolder() + "RegList.ini");
    EXPECT_STREQ(store.settingsFilePath, "");
}

TEST_F(SettingsStoreTest, ScannerListCases)
{
    struct Case {
        const char* label;
        const char* regList;        // nullptr: no scanner list at all
        const char* defFile;        // expected settingsFilePath inside the folder; "" for empty
        TW_INT32 type;
        TW_INT32 defaultUse;
        TW_INT32 regNum;
        std::string name;
    };
    const std::string longName(70, 'N');
    // Kept in a named variable because the case table stores only its c_str() pointer, which must
    // stay valid until the loop has run.
    const std::string longList = "[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n[Scanner1]\nName=" +
                                 longName + "\nDefFile=one.ini\n";
    // Two lookups explain the expected values. DefaultUse as text names the section for DefFile,
    // and as a number the section for Name: "2nd" gives second.ini from Scanner2nd but the name
    // Two from Scanner2. The name is read only for a positive RegNum, so with 0, -2 or none the
    // preset stays although Scanner1 has a Name. An absent or empty number becomes -1, while text
    // without leading digits, such as "abc", becomes 0.
    const Case cases[] = {
        {"DefaultUse 01 names the file section as text and the name section as number",
         "[Setting]\nType=4\nDefaultUse=01\nRegNum=1\n"
         "[Scanner01]\nName=Text Section\nDefFile=text.ini\n"
         "[Scanner1]\nName=Number Section\nDefFile=number.ini\n",
         "text.ini", 4, 1, 1, "Number Section"},
        {"RegNum absent: no name, the file still resolves",
         "[Setting]\nType=4\nDefaultUse=1\n[Scanner1]\nName=One\nDefFile=one.ini\n",
         "one.ini", 4, 1, -1, presetName},
        {"RegNum 0", "[Setting]\nType=4\nDefaultUse=1\nRegNum=0\n[Scanner1]\nName=One\nDefFile=one.ini\n",
         "one.ini", 4, 1, 0, presetName},
        {"RegNum negative",
         "[Setting]\nType=4\nDefaultUse=1\nRegNum=-2\n[Scanner1]\nName=One\nDefFile=one.ini\n",
         "one.ini", 4, 1, -2, presetName},
        {"DefaultUse absent: no file, the name comes from Scanner-1",
         "[Setting]\nType=4\nRegNum=1\n[Scanner-1]\nName=Minus One\nDefFile=minus.ini\n", "", 4,
         -1, 1, "Minus One"},
        {"Type abc is a number 0", "[Setting]\nType=abc\nDefaultUse=1\nRegNum=1\n", "", 0, 1, 1,
         presetName},
        {"Type absent", "[Setting]\nDefaultUse=1\nRegNum=1\n[Scanner1]\nName=One\n", "", -1, 1, 1,
         "One"},
        {"Type 1", "[Setting]\nType=1\nDefaultUse=1\nRegNum=1\n", "", 1, 1, 1, presetName},
        {"leading integers; the text keeps its tail",
         "[Setting]\nType=2 (network)\nDefaultUse=2nd\nRegNum=+3 scanners\n"
         "[Scanner2nd]\nDefFile=second.ini\n[Scanner2]\nName=Two\n",
         "second.ini", 2, 2, 3, "Two"},
        {"empty values read as absent", "[Setting]\nType=\nDefaultUse=\nRegNum=\n", "", -1, -1, -1,
         presetName},
        {"no scanner list", nullptr, "", -1, -1, -1, presetName},
        {"DefFile in a subfolder",
         "[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n[Scanner1]\nName=Sub\nDefFile=sub\\x.ini\n",
         "sub\\x.ini", 4, 1, 1, "Sub"},
        {"Name cut to 63 characters", longList.c_str(), "one.ini", 4, 1, 1, longName.substr(0, 63)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScannerListResult result = ReadWith(c.regList);
        // An empty defFile must stand for an empty path; adding it to the folder would wrongly
        // expect the folder itself.
        std::string expectedPath = c.defFile[0] ? SettingsFolder() + c.defFile : "";
        EXPECT_EQ(result.settingsFilePath, expectedPath);
        EXPECT_EQ(result.type, c.type);
        EXPECT_EQ(result.defaultUse, c.defaultUse);
        EXPECT_EQ(result.regNum, c.regNum);
        EXPECT_EQ(result.name, c.name);
    }
}

TEST_F(SettingsStoreTest, ReadingTheListLeavesTheSourcesScannerTypeToItsCaller)
{
    WriteStandardSettings(4);
    // Differs from the 4 in the list, so a ReadScannerList that also wrote to the context would be
    // noticed.
    sourceContext.scannerType = 2;
    SettingsStore store;
    ScannerListInfo info = {};
    ReadScannerList(store, &info);
    EXPECT_EQ(info.type, 4);
    EXPECT_EQ(sourceContext.scannerType, 2);
    // The context is shared by the whole process, so the planted 2 must not reach later tests.
    sourceContext.scannerType = settingAbsent;
}

TEST_F(SettingsStoreTest, DefaultSettingsFileExistsOnlyWhenTheFileDoes)
{
    WriteScannerList("[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n[Scanner1]\nDefFile=sub\\x.ini\n");
    {
        // The list names a file nobody has written yet, and the entry alone must not count as a
        // file.
        SettingsStore store;
        EXPECT_EQ(DefaultSettingsFileExists(store), 0);
    }
    WriteSettingsFile("sub\\x.ini", "[Contents]\n");
    SettingsStore store;
    EXPECT_EQ(DefaultSettingsFileExists(store), 1);

    // Without a list the path is empty, which has to be reported as no file rather than tested as
    // a path.
    RemoveSettings();
    SettingsStore none;
    EXPECT_STREQ(none.settingsFilePath, "");
    EXPECT_EQ(DefaultSettingsFileExists(none), 0);
}

// A file named by another program is followed only inside the settings folder.
TEST_F(SettingsStoreTest, DefFileThatLeavesTheFolderIsRefused)
{
    // Covers drive paths, including the drive-relative "c:x.ini", paths rooted with either slash,
    // a network share, wildcards and a stream name. A ".." component is refused wherever it
    // stands: "sub/../x.ini" would lead back into the folder and is still turned down.
    const char* refused[] = {
        "C:\\x.ini", "c:x.ini", "\\x.ini", "/x.ini", "\\\\server\\share\\x.ini", "..\\x.ini",
        "..", "sub\\..\\..\\x.ini", "sub/../x.ini", "*.ini", "scan?.ini", "x.ini:stream",
    };
    // Where the ".." names would lead: present, so a refusal is not a mere miss.
    WriteSettingsFile("..\\x.ini", "[Contents]\n");
    for (const char* defFile : refused) {
        SCOPED_TRACE(defFile);
        WriteScannerList(std::string("[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n"
                                     "[Scanner1]\nDefFile=") + defFile + "\n");
        // A real settings file lies in the folder on each round, and the path must stay empty all
        // the same.
        WriteSettingsFile("scan1.ini", "[Contents]\n");
        SettingsStore store;
        EXPECT_STREQ(store.settingsFilePath, "");
        EXPECT_EQ(DefaultSettingsFileExists(store), 0);
    }
    // This file lies one level above the settings folder, so it is deleted by its own path.
    DeleteFileA((SettingsFolder() + "..\\x.ini").c_str());
}

TEST_F(SettingsStoreTest, DefFileInsideTheFolderIsFollowed)
{
    // "a..b.ini" and "..x.ini" contain two dots but have no component that is exactly "..", so a
    // plain search for ".." in the text would refuse too much.
    const char* accepted[] = {"x.ini", "sub\\x.ini", "sub/x.ini", "a..b.ini", "..x.ini",
                              ".\\x.ini"};
    for (const char* defFile : accepted) {
        SCOPED_TRACE(defFile);
        RemoveSettings();
        WriteScannerList(std::string("[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n"
                                     "[Scanner1]\nDefFile=") + defFile + "\n");
        WriteSettingsFile(defFile, "[Contents]\n");
        SettingsStore store;
        // The entry is appended as written: a forward slash or a leading ".\" is kept, not
        // normalised.
        EXPECT_EQ(std::string(store.settingsFilePath), SettingsFolder() + defFile);
        EXPECT_EQ(DefaultSettingsFileExists(store), 1);
    }
}

// A path that would not fit its 260 bytes is left empty, never cut short.
TEST_F(SettingsStoreTest, SettingsFilePathMustFitItsBuffer)
{
    // The longest DefFile that fits, with one byte kept for the terminator. With a folder path of
    // 40 characters in a buffer of 260, room is 219, and 40 + 219 + 1 fills the buffer exactly.
    const size_t room = pathBufferSize - 1 - SettingsFolder().size();
    struct Case {
        size_t length;
        bool fits;
    };
    // The first two lengths sit on either side of the limit, so an error of one in the check fails
    // here.
    const Case cases[] = {{room, true}, {room + 1, false}, {room + 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string defFile(c.length, 'f');
        WriteScannerList("[Setting]\nDefaultUse=1\n[Scanner1]\nDefFile=" + defFile + "\n");
        SettingsStore store;
        EXPECT_EQ(std::string(store.settingsFilePath), c.fits ? SettingsFolder() + defFile : "");
    }
}

TEST_F(SettingsStoreTest, DefaultUseTooLongForASectionNameFindsNoFile)
{
    // As a number it is still 1, so the name is found; as text the section
    // name would not fit, so no settings file is named.
    WriteScannerList("[Setting]\nType=4\nDefaultUse=1" + std::string(300, 'x') +
                     "\nRegNum=1\n[Scanner1]\nName=One\nDefFile=one.ini\n");
    SettingsStore store;
    ScannerListInfo info = {};
    ReadScannerList(store, &info);
    EXPECT_STREQ(store.settingsFilePath, "");
    EXPECT_EQ(info.defaultUse, 1);
    EXPECT_STREQ(info.name, "One");
}

TEST_F(SettingsStoreTest, InvertCases)
{
    struct Case {
        const char* label;
        const char* settingsFile;   // nullptr: the named file does not exist
        TW_INT32 invert;
    };
    // The preset is -1 because 0 is a value the file can hold: "Invert=0" must give 0, while an
    // absent or empty entry must leave -1.
    const Case cases[] = {
        {"absent", "[Contents]\nOther=1\n", presetInvert},
        {"empty", "[Contents]\nInvert=\n", presetInvert},
        {"0", "[Contents]\nInvert=0\n", 0},
        {"1", "[Contents]\nInvert=1\n", 1},
        {"in another section", "[Other]\nInvert=1\n", presetInvert},
        {"no settings file", nullptr, presetInvert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveSettings();
        WriteScannerList("[Setting]\nType=1\nDefaultUse=1\nRegNum=1\n[Scanner1]\nDefFile=scan1.ini\n");
        // With no content given, the list still names scan1.ini, so the read meets a path whose
        // file is missing.
        if (c.settingsFile != nullptr)
            WriteSettingsFile("scan1.ini", c.settingsFile);
        SettingsStore store;
        ScanSettings settings = {presetInvert};
        ReadScanSettings(store, &settings);
        EXPECT_EQ(settings.invert, c.invert);
    }
}

TEST_F(SettingsStoreTest, InvertIsNotReadWithoutADefFile)
{
    WriteScannerList("[Setting]\nType=1\nDefaultUse=1\nRegNum=1\n");
    // The file exists and holds 1, so a read that guessed this name without a DefFile would change
    // the preset.
    WriteSettingsFile("scan1.ini", "[Contents]\nInvert=1\n");
    SettingsStore store;
    ScanSettings settings = {presetInvert};
    ReadScanSettings(store, &settings);
    EXPECT_EQ(settings.invert, presetInvert);
}

} // namespace
