// The page folder under the temporary path and the names formed in it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "pages/page_files.h"

namespace {

std::string TempPath()
{
    char path[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, path);
    return path;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string Name(PageFileKind kind, TW_INT32 page)
{
    char name[MAX_PATH];
    memset(name, 'x', sizeof(name));
    bool formed = FormatPageName(kind, page, name);
    EXPECT_EQ(formed, name[0] != '\0');
    return name;
}

std::wstring NameW(PageFileKind kind, TW_INT32 page)
{
    wchar_t name[MAX_PATH];
    wmemset(name, L'x', MAX_PATH);
    bool formed = FormatPageNameW(kind, page, name);
    EXPECT_EQ(formed, name[0] != L'\0');
    return name;
}

// Points the process's temporary path elsewhere for one test.
class PageFilesTest : public ::testing::Test {
protected:
    void UseTempPath(const std::string& path)
    {
        SetEnvironmentVariableA("TMP", path.c_str());
        SetEnvironmentVariableA("TEMP", path.c_str());
    }
};

TEST_F(PageFilesTest, FolderIsTheTempPathWithDoubledSeparator)
{
    std::string temp = TempPath();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(temp.back(), '\\');
    char folder[MAX_PATH];
    ASSERT_TRUE(GetPageFolder(MAX_PATH, folder));
    EXPECT_EQ(std::string(folder), temp + "\\QL_TWAIN\\");
}

TEST_F(PageFilesTest, NamesForPageSevenInBothWidths)
{
    const std::string folder = TempPath() + "\\QL_TWAIN\\";
    const struct {
        PageFileKind kind;
        const char* suffix;
    } cases[] = {
        {PageFile, "7"},
        {JfifRewriteFile, "7_7"},
        {InversionJfifFile, "7_7.jpg"},
        {InvertedBitmapFile, "7__"},
        {TransferFile, "twrcvimg.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        EXPECT_EQ(Name(c.kind, 7), folder + c.suffix);
        EXPECT_EQ(NameW(c.kind, 7), Widen(folder + c.suffix));
    }
}

TEST_F(PageFilesTest, PageNumbersAreUsedUnchanged)
{
    const std::string folder = TempPath() + "\\QL_TWAIN\\";
    EXPECT_EQ(Name(PageFile, 0), folder + "0");
    EXPECT_EQ(Name(JfifRewriteFile, 0), folder + "0_0");
    EXPECT_EQ(Name(PageFile, 123456), folder + "123456");
    // Pages 1 and 11 keep apart in every sibling name.
    for (PageFileKind kind : {PageFile, JfifRewriteFile, InversionJfifFile, InvertedBitmapFile}) {
        SCOPED_TRACE(kind);
        EXPECT_NE(Name(kind, 1), Name(kind, 11));
    }
    EXPECT_EQ(Name(JfifRewriteFile, 11), folder + "11_11");
    EXPECT_EQ(Name(InvertedBitmapFile, 11), folder + "11__");
    EXPECT_EQ(Name(InversionJfifFile, 1), folder + "1_1.jpg");
}

// A temporary path outside ASCII (a user name with an accent) is widened in
// the code page of the narrow functions, whatever the C run-time's locale.
TEST_F(PageFilesTest, WideNamesKeepCharactersOutsideAscii)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the expected text is written for code page 1252";
    UseTempPath("C:\\Temp\\Ren\xe9\\");
    EXPECT_EQ(NameW(PageFile, 3), L"C:\\Temp\\Ren\u00e9\\\\QL_TWAIN\\3");
    wchar_t wide[MAX_PATH];
    EXPECT_TRUE(WidenPath("C:\\\xe9t\xe9", wide));
    EXPECT_STREQ(wide, L"C:\\\u00e9t\u00e9");
}

TEST_F(PageFilesTest, LongTempPathRefusesWhatDoesNotFit)
{
    // The folder takes 249 + 10 = 259 characters exactly: it fits, no name does.
    std::string atLimit = "C:\\" + std::string(245, 'a') + "\\";
    ASSERT_EQ(atLimit.size(), 249u);
    UseTempPath(atLimit);
    char folder[MAX_PATH];
    ASSERT_TRUE(GetPageFolder(MAX_PATH, folder));
    EXPECT_EQ(std::string(folder), atLimit + "\\QL_TWAIN\\");
    EXPECT_EQ(Name(PageFile, 7), "");
    EXPECT_EQ(NameW(PageFile, 7), L"");

    // Room for the folder and five more characters: "7", "7_7" and "11_11"
    // fit, "7_7.jpg", "111_111" and "twrcvimg.bmp" do not.
    std::string shorter = "C:\\" + std::string(240, 'b') + "\\";
    UseTempPath(shorter);
    const std::string pageFolder = shorter + "\\QL_TWAIN\\";
    EXPECT_EQ(Name(PageFile, 7), pageFolder + "7");
    EXPECT_EQ(Name(JfifRewriteFile, 7), pageFolder + "7_7");
    EXPECT_EQ(NameW(JfifRewriteFile, 7), Widen(pageFolder + "7_7"));
    EXPECT_EQ(Name(InversionJfifFile, 7), "");
    EXPECT_EQ(NameW(InversionJfifFile, 7), L"");
    EXPECT_EQ(Name(JfifRewriteFile, 11), pageFolder + "11_11");
    EXPECT_EQ(Name(JfifRewriteFile, 111), "");
    EXPECT_EQ(Name(TransferFile, 7), "");
    EXPECT_EQ(NameW(TransferFile, 7), L"");
}

TEST_F(PageFilesTest, FolderThatDoesNotFitIsEmpty)
{
    UseTempPath("C:\\" + std::string(250, 'c') + "\\");
    char folder[MAX_PATH];
    memset(folder, 'x', sizeof(folder));
    EXPECT_FALSE(GetPageFolder(MAX_PATH, folder));
    EXPECT_STREQ(folder, "");
    EXPECT_EQ(Name(PageFile, 1), "");
    // A short buffer refuses too, for the same path that fits in 260.
    UseTempPath("C:\\Temp\\");
    char small[12];
    EXPECT_FALSE(GetPageFolder(sizeof(small), small));
    EXPECT_STREQ(small, "");
    char exact[19];   // "C:\Temp\" + "\QL_TWAIN\" and the zero
    ASSERT_TRUE(GetPageFolder(sizeof(exact), exact));
    EXPECT_STREQ(exact, "C:\\Temp\\\\QL_TWAIN\\");
}

} // namespace
