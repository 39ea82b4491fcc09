// The blue-red swap of RGB rows: the shuffle and the byte loop give the
// same bytes for every row length, touch nothing after the last whole
// group, and take rows at any alignment.
#include <gtest/gtest.h>

#include <vector>

#include "xfer/row_swap.h"

namespace {

typedef void (*RowSwapper)(BYTE* destination, const BYTE* source, DWORD rowBytes);

const BYTE untouched = 0xCD;
const DWORD longestRow = 200;
const DWORD misalignments = 4;

// What a memory transfer must deliver for the row, beside bytes it must
// leave alone.
std::vector<BYTE> Expected(const std::vector<BYTE>& row)
{
    std::vector<BYTE> out(row.size(), untouched);
    for (size_t j = 0; j + 2 < row.size(); j += 3) {
        out[j] = row[j + 2];
        out[j + 1] = row[j + 1];
        out[j + 2] = row[j];
    }
    return out;
}

void ExpectSwapsEveryRowLength(RowSwapper swap, const char* label)
{
    for (DWORD length = 0; length <= longestRow; ++length) {
        for (DWORD shift = 0; shift < misalignments; ++shift) {
            std::vector<BYTE> source(length + misalignments);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<BYTE>(i * 37 + length);
            std::vector<BYTE> row(source.begin() + shift, source.begin() + shift + length);
            // A guard byte on each side shows any write outside the row.
            std::vector<BYTE> destination(length + 2 + misalignments, untouched);
            swap(destination.data() + 1 + shift, source.data() + shift, length);
            std::vector<BYTE> got(destination.begin() + 1 + shift,
                                  destination.begin() + 1 + shift + length);
            EXPECT_EQ(got, Expected(row)) << label << " length " << length << " shift " << shift;
            EXPECT_EQ(destination[shift], untouched) << label << " length " << length;
            EXPECT_EQ(destination[1 + shift + length], untouched) << label << " length " << length;
        }
    }
}

TEST(RowSwapTest, TheByteLoopSwapsEveryWholeGroup)
{
    ExpectSwapsEveryRowLength(CopyRowSwappedBytewise, "bytewise");
}

TEST(RowSwapTest, TheShuffleGivesTheSameBytes)
{
    if (!ProcessorHasSsse3())
        GTEST_SKIP() << "no SSSE3 on this processor";
    ExpectSwapsEveryRowLength(CopyRowSwappedSsse3, "ssse3");
}

TEST(RowSwapTest, TheChosenWayGivesTheSameBytes)
{
    ExpectSwapsEveryRowLength(CopyRowSwapped, "chosen");
}

} // namespace
