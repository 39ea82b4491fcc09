// Start-up kept out of the loader lock: loading the source only records its
// module; the scanner list is read on the first call, once per load.
#include <gtest/gtest.h>

#include <string.h>

#include "support/ds_harness.h"
#include "support/settings_fixture.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveSettings(); }
    void TearDown() override
    {
        UnloadDataSource(&ds);
        RemoveSettings();
    }

    std::string ProductName()
    {
        TW_IDENTITY identity;
        memset(&identity, 0xCC, sizeof(identity));
        EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity), TWRC_SUCCESS);
        return identity.ProductName;
    }

    DsSession ds;
};

TEST_F(StartupTest, TheScannerListIsReadOnTheFirstCallOncePerLoad)
{
    WriteStandardSettings(4, "At load");
    ASSERT_TRUE(LoadDataSource(&ds));
    // What the first call finds is what the identity shows.
    WriteStandardSettings(4, "At first call");
    EXPECT_EQ(ProductName(), "At first call");
    // Read once: later changes wait for the next load.
    WriteStandardSettings(4, "Later");
    EXPECT_EQ(ProductName(), "At first call");
    UnloadDataSource(&ds);
    ASSERT_TRUE(LoadDataSource(&ds));
    EXPECT_EQ(ProductName(), "Later");
}

TEST_F(StartupTest, AnyFirstCallCompletesTheStartUp)
{
    // A first call that fails still fills the identity before it is answered.
    WriteStandardSettings(4, "QL-Any");
    ASSERT_TRUE(LoadDataSource(&ds));
    EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
    RemoveSettings();
    EXPECT_EQ(ProductName(), "QL-Any");
}

} // namespace
