// Fixed-point conversions between float and TW_FIX32.
#include <gtest/gtest.h>

#include <math.h>

#include "caps/containers.h"

namespace {

// Checks the conversions between float and TW_FIX32, whose value is Whole + Frac / 65536. Going to
// fixed point scales by 65536, adds one half, truncates toward zero and splits the result into a
// signed high half and an unsigned low half: 8.5 gives 557056, or 8 and 0x8000.
TEST(CapsFix32, FloatToFix32RoundsByAddingOneHalfThenTruncating)
{
    struct Case {
        float value;
        TW_INT16 whole;
        TW_UINT16 frac;
    };
    const Case cases[] = {
        {300.0f, 300, 0},
        {8.5f, 8, 0x8000},
        {1000.0f, 1000, 0},
        {-1000.0f, -1000, 1},   // -65536000 + 0.5 truncates to -65535999
        {0.0f, 0, 0},
        {0.25f, 0, 0x4000},
        {-0.5f, -1, 0x8001},    // -32767.5 truncates to -32767
        {255.0f, 255, 0},
        {11.0f, 11, 0},
        {40000.0f, 32767, 0xFFFF},   // beyond the range: saturates
        {-40000.0f, -32768, 0},
    };
    for (const Case& c : cases) {
        TW_FIX32 fix = FloatToFix32(c.value);
        EXPECT_EQ(fix.Whole, c.whole) << c.value;
        EXPECT_EQ(fix.Frac, c.frac) << c.value;
    }
}

TEST(CapsFix32, NotANumberBecomesZero)
{
    // C++ leaves the conversion of NaN to an integer undefined, so it needs a result of its own.
    TW_FIX32 fix = FloatToFix32(NAN);
    EXPECT_EQ(fix.Whole, 0);
    EXPECT_EQ(fix.Frac, 0);
}

TEST(CapsFix32, Fix32ToFloatAddsTheFractionToTheSignedWhole)
{
    struct Case {
        TW_INT16 whole;
        TW_UINT16 frac;
        float value;
    };
    const Case cases[] = {
        {300, 0, 300.0f},
        {8, 0x8000, 8.5f},
        {-1, 0x8000, -0.5f},
        {0, 1, 1.0f / 65536.0f},
        {-1000, 1, -1000.0f},   // the one unit is lost in float rounding at 1000
        {-32768, 0, -32768.0f},
        {0, 0xC000, 0.75f},
    };
    for (const Case& c : cases) {
        // The fraction counts upward even below zero: -1 and 0x8000 give -1 + 0.5 = -0.5.
        TW_FIX32 fix = {c.whole, c.frac};
        EXPECT_EQ(Fix32ToFloat(fix), c.value) << c.whole << " " << c.frac;
    }
}

TEST(CapsFix32, TableValuesSurviveTheRoundTrip)
{
    // -1000 gains one unit on the way out and loses it in float rounding. A small negative such as
    // -0.5 would not come back exactly.
    for (float value : {0.0f, 1.0f, 8.5f, 14.0f, 128.0f, 255.0f, 600.0f, 1000.0f, -1000.0f})
        EXPECT_EQ(Fix32ToFloat(FloatToFix32(value)), value) << value;
}

} // namespace
