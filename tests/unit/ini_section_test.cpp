// A section read in one call gives every key the value the system's own
// per-key read gives, and answers plain keys without opening the file again.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "config/ini_section.h"

namespace {

// Compares IniSectionText, which answers from a section loaded once by ReadIniSection, with
// GetPrivateProfileStringA, which serves as the reference. The fixture gives each test its own
// temporary file; a test writes it, loads the section and then asks for keys. Where the file is
// rewritten after loading, the answers reveal whether a key came from memory or from the file. A
// key that is missing and a key with an empty value count as the same thing: absent, with an empty
// string.
const char* const keys[] = {"Type", "Name", "Absent"};

class IniSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
        char name[MAX_PATH];
        // With a unique number of 0, Windows picks an unused name and creates the file, so the
        // path exists before Write is called.
        ASSERT_NE(GetTempFileNameA(folder, "ini", 0, name), 0u);
        path = name;
    }
    void TearDown() override { DeleteFileA(path.c_str()); }

    void Write(const std::string& text)
    {
        // Binary mode keeps line breaks as given. Text mode would turn each "\n" into "\r\n", and
        // the cases that differ only in this would become one.
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    std::string path;
};

std::string SystemValue(const std::string& path, const char* section, const char* key)
{
    // The buffer has the same size as the one given to IniSectionText, so an overlong value has to
    // be cut at the same character by both.
    char value[pathBufferSize] = "";
    GetPrivateProfileStringA(section, key, "", value, pathBufferSize, path.c_str());
    return value;
}

TEST_F(IniSectionTest, EveryKeyReadsAsTheSystemReadsIt)
{
    struct Case {
        const char* label;
        std::string text;
        const char* section;
    };
    const std::string longValue(300, 'v');
    // With its terminator this value fills the buffer exactly, the longest that fits uncut.
    const std::string fullValue(pathBufferSize - 1, 'f');
    std::string bigSection = "[S]\n";
    // Filler lines are added until the text is at least twice iniSectionBytes, so the two keys
    // appended afterwards lie beyond what a buffer of that size can hold.
    for (int i = 0; bigSection.size() < 2 * iniSectionBytes; ++i)
        bigSection += "Filler" + std::to_string(i) + "=some value\n";
    bigSection += "Type=4\nName=last\n";
    // No expected values are listed. The system's own read supplies them, so whatever Windows does
    // with a repeated key, a one-sided quote or a repeated section is what must come back.
    const Case cases[] = {
        {"plain", "[S]\nType=4\nName=QL Scanner\n", "S"},
        {"CR LF and no final line break", "[S]\r\nType=4\r\nName=QL Scanner", "S"},
        {"names in another case", "[s]\ntype=4\nNAME=x\n", "S"},
        {"blanks around names and values", "[S]\nType = 4\n  Name  =  a b  \n", "S"},
        {"tabs around a value", "[S]\nType=\t4\t\nName=\tn\n", "S"},
        {"quoted values", "[S]\nName=\"quoted\"\nType='4'\n", "S"},
        {"a quote on one side", "[S]\nName=\"half\nType=4'\n", "S"},
        {"a lone quote", "[S]\nName=\"\nType='\n", "S"},
        {"empty values", "[S]\nType=\nName=\n", "S"},
        {"a key twice", "[S]\nType=1\nType=2\nName=a\nname=b\n", "S"},
        {"a key without '=' before the key", "[S]\nType\nType=4\nName\n", "S"},
        {"comments", "[S]\n;Type=3\nType=4\n; Name=c\n", "S"},
        {"the section twice", "[S]\nType=1\n[T]\nName=t\n[S]\nType=2\nName=s\n", "S"},
        {"a value holding '='", "[S]\nName=a=b\nType==4\n", "S"},
        {"a value longer than a path", "[S]\nName=" + longValue + "\nType=4\n", "S"},
        {"a value as long as a path holds", "[S]\nName=" + fullValue + "\n", "S"},
        {"a name outside ASCII", "[S]\nN\xC4me=x\nName=y\nT\xFDpe=5\nType=4\n", "S"},
        {"a section larger than the buffer", bigSection, "S"},
        {"no such section", "[T]\nType=4\n", "S"},
        {"the keys in another section", "[T]\nType=4\n[S]\nOther=1\n", "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(c.text);
        IniSection section;
        ReadIniSection(path.c_str(), c.section, &section);
        for (const char* key : keys) {
            SCOPED_TRACE(key);
            std::string expected = SystemValue(path, c.section, key);
            char value[pathBufferSize];
            // The buffer is not initialised, so IniSectionText has to write a terminated string
            // even for a key it does not find.
            bool present = IniSectionText(section, key, value);
            EXPECT_EQ(std::string(value), expected);
            EXPECT_EQ(present, !expected.empty());
        }
    }
}

TEST_F(IniSectionTest, NoFileGivesEveryKeyAbsent)
{
    DeleteFileA(path.c_str());
    IniSection section;
    ReadIniSection(path.c_str(), "S", &section);
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // The junk shows that an absent key empties the buffer and does not leave old text in it.
        char value[pathBufferSize] = "junk";
        EXPECT_FALSE(IniSectionText(section, key, value));
        EXPECT_STREQ(value, "");
    }
}

TEST_F(IniSectionTest, AnEmptyPathReadsNothing)
{
    IniSection section;
    ReadIniSection("", "S", &section);
    char value[pathBufferSize] = "junk";
    EXPECT_FALSE(IniSectionText(section, "Type", value));
    EXPECT_STREQ(value, "");
    EXPECT_FALSE(ReadIniText("", "S", "Type", value));
}

// A plain key comes from the one read; a key the section shows otherwise
// is asked of the file again.
TEST_F(IniSectionTest, PlainKeysComeFromTheOneRead)
{
    Write("[S]\nType=4\nName=\"quoted\"\n");
    IniSection section;
    ReadIniSection(path.c_str(), "S", &section);
    // Type must still read 4, although the file now says 5. Name was quoted when the section was
    // loaded, so it is looked up again and gives the new text, without its quotes.
    Write("[S]\nType=5\nName=\"changed\"\n");
    char value[pathBufferSize];
    EXPECT_TRUE(IniSectionText(section, "Type", value));
    EXPECT_STREQ(value, "4");
    EXPECT_TRUE(IniSectionText(section, "Name", value));
    EXPECT_STREQ(value, "changed");
}

} // namespace
