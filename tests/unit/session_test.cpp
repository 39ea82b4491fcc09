// Session handlers called directly, for states a test cannot reach
// through DS_Entry alone.
#include <gtest/gtest.h>

#include "entry/session.h"
#include "xfer/memory_xfer.h"
#include "core/source_context.h"

namespace {

// Each test puts a state straight into the shared sourceContext, calls a handler and checks its
// return code and what it left in that context. No fixture restores the context, so a test has to
// leave the state at StateClosed itself for whatever runs next in the process.
TEST(SessionStates, SetupMemXferAndXferGroupAdmitOnlyFourToSix)
{
    const struct {
        TW_INT32 state;
        TW_UINT16 expected;
    } cases[] = {{StateClosed, TWRC_FAILURE}, {StateOpen, TWRC_SUCCESS},
                 {StateEnabled, TWRC_SUCCESS}, {StateXferReady, TWRC_SUCCESS},
                 {StateTransferring, TWRC_FAILURE}};
    for (const auto& c : cases) {
        sourceContext.state = c.state;
        TW_SETUPMEMXFER setup = {};
        TripletCall memCall = {nullptr, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup};
        // Reset on each round, so a TWCC_SEQERROR found below comes from this call and not from
        // the round before.
        sourceContext.conditionCode = TWCC_SUCCESS;
        EXPECT_EQ(SetupMemXferMsg(&memCall), c.expected) << c.state;
        if (c.expected == TWRC_FAILURE) {
            EXPECT_EQ(sourceContext.conditionCode, TWCC_SEQERROR) << c.state;
        }
        TW_UINT32 group = 0;
        TripletCall groupCall = {nullptr, DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group};
        EXPECT_EQ(XferGroupMsg(&groupCall), c.expected) << c.state;
    }
    sourceContext.state = StateClosed;
}

TEST(SessionStates, CloseIsAcceptedFromFourToSeven)
{
    for (TW_INT32 state : {StateOpen, StateEnabled, StateXferReady, StateTransferring}) {
        sourceContext.state = state;
        // A nonzero id is planted so that the zero expected below shows CloseDS cleared it.
        sourceContext.appIdentity.Id = 5;
        EXPECT_EQ(CloseDS(), TWRC_SUCCESS) << state;
        EXPECT_EQ(sourceContext.state, StateClosed);
        EXPECT_EQ(sourceContext.appIdentity.Id, 0u);
    }
}

} // namespace
