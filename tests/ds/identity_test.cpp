// The identity the source builds when it is loaded, before any open, from
// its string resources and the scanner list found at that moment.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <string.h>
#include <string>

#include "support/ds_harness.h"
#include "support/settings_fixture.h"

namespace {

// Loading is left to the tests because the settings must be on disk before the source reads them.
// Settings are removed before and after each test, so none sees another's files. Tests that unload
// by themselves are unloaded once more in TearDown.
class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveSettings(); }
    void TearDown() override
    {
        UnloadDataSource(&ds);
        RemoveSettings();
    }

    // Loads the source and asks for its identity as the manager does first.
    TW_IDENTITY LoadAndGetIdentity()
    {
        TW_IDENTITY identity;
        // Bytes the source leaves unwritten stay 0xCC, so an all-zero result proves that the whole
        // record was filled in.
        memset(&identity, 0xCC, sizeof(identity));
        EXPECT_TRUE(LoadDataSource(&ds));
        // A fatal assertion cannot be used in a function that returns a value, so a failed load is
        // recorded above and the 0xCC pattern is returned, which matches no expected identity.
        if (ds.entry == nullptr)
            return identity;
        EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
        return identity;
    }

    DsSession ds;
};

bool IsAllZero(const TW_IDENTITY& identity)
{
    // Comparing the raw bytes also covers what follows the terminator of each string, which a
    // string comparison would miss.
    const TW_IDENTITY zero = {};
    return memcmp(&identity, &zero, sizeof(zero)) == 0;
}

TEST_F(IdentityTest, TypeFourWithSettingsFileGivesTheFullIdentity)
{
    const char name40[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    ASSERT_EQ(strlen(name40), 40u);
    WriteStandardSettings(4, name40);

    TW_IDENTITY identity = LoadAndGetIdentity();
    EXPECT_EQ(identity.Id, 0u);
    EXPECT_STREQ(identity.Manufacturer, "TWAIN Working Group");
    EXPECT_STREQ(identity.ProductFamily, "QUELLOR CORPORATION");
    // The 40-character name is cut to 31 characters: the ten digits and the 21 letters A to U.
    EXPECT_STREQ(identity.ProductName, "0123456789ABCDEFGHIJKLMNOPQRSTU");
    EXPECT_EQ(identity.Version.MajorNum, 3);
    EXPECT_EQ(identity.Version.MinorNum, 0);
    // The text is checked on its own because it does not follow the numeric version, 3.0, above.
    EXPECT_STREQ(identity.Version.Info, "Version 2.000");
    EXPECT_EQ(identity.Version.Language, 13);   // English (USA)
    EXPECT_EQ(identity.Version.Country, 1);     // USA
    EXPECT_EQ(identity.ProtocolMajor, 1);
    EXPECT_EQ(identity.ProtocolMinor, 8);
    // DF_DS2 announces a TWAIN 2 source even though the protocol numbers say 1.8. The exact
    // comparison also rules out further groups such as DG_AUDIO.
    EXPECT_EQ(identity.SupportedGroups, static_cast<TW_UINT32>(DG_CONTROL | DG_IMAGE | DF_DS2));
}

TEST_F(IdentityTest, ShortNameIsTakenWhole)
{
    WriteStandardSettings(4, "QL-11");
    EXPECT_STREQ(LoadAndGetIdentity().ProductName, "QL-11");
}

TEST_F(IdentityTest, WithoutANameTheResourceProductNameStays)
{
    const char* lists[] = {
        // the scanner's section has no Name
        "[Setting]\nType=4\nDefaultUse=1\nRegNum=1\n[Scanner1]\nDefFile=scan1.ini\n",
        // RegNum 0: the section is not read for the name
        "[Setting]\nType=4\nDefaultUse=1\nRegNum=0\n[Scanner1]\nName=Unread\nDefFile=scan1.ini\n",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        WriteScannerList(list);
        // The scanner's settings file has to exist even with no content of use, because type 4
        // without it gives an all-zero identity and the resource name would not show.
        WriteSettingsFile("scan1.ini", "[Contents]\n");
        TW_IDENTITY identity = LoadAndGetIdentity();
        EXPECT_STREQ(identity.ProductName, "QL-7420XRZ");
        EXPECT_STREQ(identity.Manufacturer, "TWAIN Working Group");
        // The scanner list is read once per load, so the next list needs a new load.
        UnloadDataSource(&ds);
    }
}

TEST_F(IdentityTest, OtherSettingsGiveAnAllZeroIdentity)
{
    struct Case {
        const char* label;
        int type;              // 0: write no settings at all
        bool settingsFile;
    };
    const Case cases[] = {
        {"type 1", 1, true},
        {"type 2", 2, true},
        {"type 4 without its settings file", 4, false},
        {"no settings", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous round's files; otherwise the "no settings" case would find those of
        // the case before it.
        RemoveSettings();
        if (c.type != 0) {
            WriteStandardSettings(c.type, "Some Scanner");
            // Writing the standard set and then deleting one file leaves that file as the only
            // difference from a working type 4 setup.
            if (!c.settingsFile)
                DeleteFileA((SettingsFolder() + "scan1.ini").c_str());
        }
        EXPECT_TRUE(IsAllZero(LoadAndGetIdentity()));
        UnloadDataSource(&ds);
    }
}

TEST_F(IdentityTest, EachLoadRebuildsFromTheSettingsOfThatMoment)
{
    WriteStandardSettings(4, "First Scanner");
    EXPECT_STREQ(LoadAndGetIdentity().ProductName, "First Scanner");
    UnloadDataSource(&ds);
    // If the module stayed mapped, its globals would survive and the next load would show the old
    // identity, so the rest of the test would mean nothing.
    ASSERT_EQ(GetModuleHandleA("QLTWAIN.ds"), nullptr) << "the source stayed loaded";

    WriteStandardSettings(4, "Second Scanner");
    EXPECT_STREQ(LoadAndGetIdentity().ProductName, "Second Scanner");
    UnloadDataSource(&ds);

    // A type that gives no identity comes between two that do, so a name left from an earlier load
    // would be noticed, and so would a zero record that stuck.
    WriteStandardSettings(2, "Third Scanner");
    EXPECT_TRUE(IsAllZero(LoadAndGetIdentity()));
    UnloadDataSource(&ds);

    WriteStandardSettings(4, "Fourth Scanner");
    EXPECT_STREQ(LoadAndGetIdentity().ProductName, "Fourth Scanner");
}

} // namespace

namespace {

// The C run-time is shared with the host: loading the source must not
// change the application's locale (its number parsing and formatting).
TEST(SourceLoad, LeavesTheHostsLocaleAlone)
{
    // A C program starts in the "C" locale; if something had changed it earlier, the comparison
    // after the load would prove nothing.
    ASSERT_STREQ(setlocale(LC_ALL, nullptr), "C");
    DsSession ds;
    ASSERT_TRUE(LoadDataSource(&ds));
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
    // atof takes its decimal separator from the locale: under one that uses a comma, "1.5" would
    // stop at the point and give 1.0.
    EXPECT_EQ(atof("1.5"), 1.5);
    UnloadDataSource(&ds);
}

} // namespace
