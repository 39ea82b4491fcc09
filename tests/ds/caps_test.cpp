// Capability negotiation through DS_Entry, decoded from the application's
// side of each container.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "support/cap_bytes.h"
#include "support/ds_harness.h"
#include "support/settings_fixture.h"

namespace {

// An item as the application reads it: in a list, and as a one-value Item
// (integers zero-extended to 32 bits there).
struct Item {
    // Bytes at the item's own width, as they sit side by side in an enumeration or array: two for
    // a 16-bit type.
    std::string list;
    // Bytes of the 32-bit or longer Item field. Ranges use this form too, since their five values
    // are 32 bits each.
    std::string one;
};

// The value 2 becomes two bytes in the list form and four in the one-value form, with the upper
// half zero.
Item U16(TW_UINT16 value) { return {Half(value), Word(value)}; }
// The cast to unsigned stops sign extension: -1 is expected as 0x0000FFFF in a one-value Item, not
// as 0xFFFFFFFF.
Item I16(TW_INT16 value) { return U16(static_cast<TW_UINT16>(value)); }
Item Bool(bool value) { return U16(value ? 1 : 0); }
// A TWAIN fixed-point number counts its fraction in 65536ths, so F(8, 0x8000) is 8.5. It already
// fills 32 bits, which makes both forms the same.
Item F(TW_INT16 whole, TW_UINT16 frac = 0) { return {Word(Fix(whole, frac)), Word(Fix(whole, frac))}; }
// Both forms must come out 34 bytes long, the size of a TW_STR32, because Width and the block
// sizes computed from it count on that.
Item Str32(const char* text) { return {Padded(Padded(text, 32), 34), Padded(text, 34)}; }
Item Frame(const Item& left, const Item& top, const Item& right, const Item& bottom)
{
    // Four fixed-point edges of 4 bytes each give the 16 bytes that Width reports for a frame. The
    // one-value form is joined, so an edge has to be built with F to come out right.
    std::string frame = left.one + top.one + right.one + bottom.one;
    return {frame, frame};
}

// Widths of list items, by item type.
size_t Width(TW_UINT16 itemType)
{
    switch (itemType) {
    case TWTY_UINT16:
    case TWTY_INT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_FIX32:
    case TWTY_UINT32:
        return 4;
    case TWTY_FRAME:
        return 16;
    case TWTY_STR32:
        return 34;
    default:
        // A type without a width fails the test but does not stop it: the caller goes on with a
        // width of 0. A new item type used in the table needs a case here first.
        ADD_FAILURE() << "no width for item type " << itemType;
        return 0;
    }
}

// The order matters. AnswersAtLoad turns this array into the expected item list of
// CAP_SUPPORTEDCAPS, which is compared byte for byte, so moving an entry breaks that answer even
// when the set of capabilities stays the same.
const TW_UINT16 supportedIds[] = {
    CAP_SUPPORTEDCAPS, CAP_FEEDERENABLED, ICAP_XFERMECH, ICAP_PIXELFLAVOR,
    ICAP_PLANARCHUNKY, ICAP_COMPRESSION, ICAP_PHYSICALWIDTH, ICAP_PHYSICALHEIGHT,
    ICAP_MINIMUMHEIGHT, ICAP_MINIMUMWIDTH, ICAP_UNITS, CAP_DEVICEONLINE,
    CAP_AUTOSCAN, CAP_AUTOFEED, CAP_FEEDERLOADED, ICAP_AUTOBRIGHT,
    ICAP_BRIGHTNESS, ICAP_CONTRAST, ICAP_HIGHLIGHT, ICAP_ORIENTATION,
    ICAP_SHADOW, ICAP_XSCALING, ICAP_YSCALING, ICAP_PIXELTYPE,
    ICAP_BITDEPTH, ICAP_BITDEPTHREDUCTION, ICAP_BITORDER, ICAP_HALFTONES,
    ICAP_THRESHOLD, ICAP_FRAMES, ICAP_MAXFRAMES, ICAP_SUPPORTEDSIZES,
    ICAP_XNATIVERESOLUTION, ICAP_YNATIVERESOLUTION, ICAP_XRESOLUTION, ICAP_YRESOLUTION,
    CAP_XFERCOUNT, ICAP_IMAGEFILEFORMAT, ICAP_UNDEFINEDIMAGESIZE, CAP_INDICATORS,
    CAP_UICONTROLLABLE,
};
const size_t supportedIdCount = sizeof(supportedIds) / sizeof(supportedIds[0]);

// The MSG_QUERYSUPPORT bits of TWAIN: get 1, set 2, get default 4, get current 8 and reset 16,
// together 0x1F.
const TW_UINT32 all = 0x1F;
// 1 + 4 + 8: the three reading operations, without set (2) and reset (16).
const TW_UINT32 readOnly = 0x0D;

// What an application is told about one capability at load.
struct CapAnswer {
    // Used for the trace, so that a failure inside the table walk names its row.
    const char* name;
    TW_UINT16 cap;
    // Decides the item width, and through it the block size that is expected for each container.
    TW_UINT16 itemType;
    TW_UINT16 getContainer;
    TW_UINT32 ops;
    // Left empty for capabilities that answer MSG_GET with one value; there currentValue is what
    // MSG_GET is checked against.
    std::vector<Item> listed;    // MSG_GET's items; for a range its minimum, maximum and step
    // Zero-based position in listed. For the resolutions, 1 selects 300 out of 200, 300, 400 and
    // 600. It has to agree with currentValue, as the two are checked against different answers.
    TW_UINT32 currentIndex;      // enumerations only
    TW_UINT32 defaultIndex;
    Item defaultValue;           // MSG_GETDEFAULT and MSG_GETCURRENT answer one value...
    Item currentValue;
    // True just for CAP_SUPPORTEDCAPS, whose default and current values are left blank in the
    // table and not looked at.
    bool valuesAreListed;        // ...except where they are the listed items as an array
};

// Builds the expected answers of a source that was just loaded with the fixture's settings, before
// any set. Each row needs its id in supportedIds and the other way round; the table walk checks
// both directions. A row whose default changes needs its value and, for an enumeration, its index
// changed together.
std::vector<CapAnswer> AnswersAtLoad()
{
    std::vector<Item> ids;
    for (TW_UINT16 id : supportedIds)
        ids.push_back(U16(id));
    // Blank item for the row whose values are compared as a list instead.
    const Item none;
    // 8.5 by 11, with left and top at zero. It serves as both the default and the current frame.
    const Item frame = Frame(F(0), F(0), F(8, 0x8000), F(11));
    return {
        {"SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, TWTY_UINT16, TWON_ARRAY, readOnly, ids, 0, 0, none, none, true},
        {"FEEDERENABLED", CAP_FEEDERENABLED, TWTY_BOOL, TWON_ONEVALUE, all, {}, 0, 0, Bool(false), Bool(false), false},
        {"PIXELFLAVOR", ICAP_PIXELFLAVOR, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0), U16(1)}, 0, 0, U16(0), U16(0), false},
        {"XFERMECH", ICAP_XFERMECH, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0), U16(2)}, 1, 1, U16(2), U16(2), false},
        {"PLANARCHUNKY", ICAP_PLANARCHUNKY, TWTY_UINT16, TWON_ENUMERATION, readOnly, {U16(0), U16(1)}, 0, 0, U16(0), U16(0), false},
        {"COMPRESSION", ICAP_COMPRESSION, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0)}, 0, 0, U16(0), U16(0), false},
        {"MINIMUMWIDTH", ICAP_MINIMUMWIDTH, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(1), F(1), false},
        {"MINIMUMHEIGHT", ICAP_MINIMUMHEIGHT, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(1), F(1), false},
        {"PHYSICALWIDTH", ICAP_PHYSICALWIDTH, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(8, 0x8000), F(8, 0x8000), false},
        {"PHYSICALHEIGHT", ICAP_PHYSICALHEIGHT, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(14), F(14), false},
        {"UNITS", ICAP_UNITS, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0)}, 0, 0, U16(0), U16(0), false},
        {"DEVICEONLINE", CAP_DEVICEONLINE, TWTY_BOOL, TWON_ONEVALUE, readOnly, {}, 0, 0, Bool(true), Bool(true), false},
        {"AUTOFEED", CAP_AUTOFEED, TWTY_BOOL, TWON_ONEVALUE, readOnly, {}, 0, 0, Bool(false), Bool(false), false},
        {"FEEDERLOADED", CAP_FEEDERLOADED, TWTY_BOOL, TWON_ONEVALUE, readOnly, {}, 0, 0, Bool(false), Bool(false), false},
        {"AUTOSCAN", CAP_AUTOSCAN, TWTY_BOOL, TWON_ONEVALUE, all, {}, 0, 0, Bool(false), Bool(false), false},
        {"AUTOBRIGHT", ICAP_AUTOBRIGHT, TWTY_BOOL, TWON_ONEVALUE, all, {}, 0, 0, Bool(false), Bool(false), false},
        {"BRIGHTNESS", ICAP_BRIGHTNESS, TWTY_FIX32, TWON_RANGE, all, {F(0), F(1), F(2)}, 0, 0, F(0), F(0), false},
        {"CONTRAST", ICAP_CONTRAST, TWTY_FIX32, TWON_RANGE, all, {F(-1000, 1), F(1000), F(1000)}, 0, 0, F(0), F(0), false},
        {"HIGHLIGHT", ICAP_HIGHLIGHT, TWTY_FIX32, TWON_RANGE, all, {F(0), F(255), F(1)}, 0, 0, F(128), F(128), false},
        {"ORIENTATION", ICAP_ORIENTATION, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0), U16(1), U16(2), U16(3)}, 0, 0, U16(0), U16(0), false},
        {"SHADOW", ICAP_SHADOW, TWTY_FIX32, TWON_RANGE, all, {F(0), F(255), F(1)}, 0, 0, F(128), F(128), false},
        {"XSCALING", ICAP_XSCALING, TWTY_FIX32, TWON_ENUMERATION, all, {F(100)}, 0, 0, F(100), F(100), false},
        {"YSCALING", ICAP_YSCALING, TWTY_FIX32, TWON_ENUMERATION, all, {F(100)}, 0, 0, F(100), F(100), false},
        {"BITDEPTH", ICAP_BITDEPTH, TWTY_UINT16, TWON_ENUMERATION, all, {U16(1)}, 0, 0, U16(1), U16(1), false},
        {"PIXELTYPE", ICAP_PIXELTYPE, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0)}, 0, 0, U16(0), U16(0), false},
        {"BITDEPTHREDUCTION", ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0), U16(1), U16(3)}, 0, 0, U16(0), U16(0), false},
        {"BITORDER", ICAP_BITORDER, TWTY_UINT16, TWON_ENUMERATION, readOnly, {U16(1), U16(0)}, 0, 0, U16(1), U16(1), false},
        {"THRESHOLD", ICAP_THRESHOLD, TWTY_FIX32, TWON_RANGE, all, {F(0), F(255), F(1)}, 0, 0, F(128), F(128), false},
        {"HALFTONES", ICAP_HALFTONES, TWTY_STR32, TWON_ENUMERATION, all, {Str32("FLOYD/STEINBURG"), Str32("ORDERED")}, 0, 0, Str32("FLOYD/STEINBURG"), Str32("FLOYD/STEINBURG"), false},
        {"FRAMES", ICAP_FRAMES, TWTY_FRAME, TWON_ONEVALUE, all, {}, 0, 0, frame, frame, false},
        {"MAXFRAMES", ICAP_MAXFRAMES, TWTY_UINT16, TWON_ONEVALUE, readOnly, {}, 0, 0, U16(1), U16(1), false},
        {"SUPPORTEDSIZES", ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWON_ENUMERATION, all, {U16(0)}, 0, 0, U16(0), U16(0), false},
        {"XNATIVERESOLUTION", ICAP_XNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(600), F(600), false},
        {"YNATIVERESOLUTION", ICAP_YNATIVERESOLUTION, TWTY_FIX32, TWON_ONEVALUE, readOnly, {}, 0, 0, F(600), F(600), false},
        {"XRESOLUTION", ICAP_XRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, all, {F(200), F(300), F(400), F(600)}, 1, 1, F(300), F(300), false},
        {"YRESOLUTION", ICAP_YRESOLUTION, TWTY_FIX32, TWON_ENUMERATION, all, {F(200), F(300), F(400), F(600)}, 1, 1, F(300), F(300), false},
        {"XFERCOUNT", CAP_XFERCOUNT, TWTY_INT16, TWON_ONEVALUE, all, {}, 0, 0, I16(-1), I16(-1), false},
        {"IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWON_ENUMERATION, all, {U16(2)}, 0, 0, U16(2), U16(2), false},
        {"UNDEFINEDIMAGESIZE", ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL, TWON_ONEVALUE, all, {}, 0, 0, Bool(false), Bool(false), false},
        {"INDICATORS", CAP_INDICATORS, TWTY_BOOL, TWON_ONEVALUE, all, {}, 0, 0, Bool(true), Bool(true), false},
        {"UICONTROLLABLE", CAP_UICONTROLLABLE, TWTY_BOOL, TWON_ONEVALUE, readOnly, {}, 0, 0, Bool(true), Bool(true), false},
    };
}

// Joins the items without gaps or padding between them, which is how a container's ItemList holds
// them.
std::string ListBytes(const std::vector<Item>& items)
{
    std::string bytes;
    for (const Item& item : items)
        bytes += item.list;
    return bytes;
}

// A one-value answer: a block of ItemSize + 6 bytes starting with ItemType
// and Item; what follows them is left as allocated.
void ExpectOneValue(const std::string& block, TW_UINT16 itemType, const Item& item)
{
    // The 6 is ItemType (2 bytes) plus the 32-bit Item field, with the item's width added on top.
    // A UINT16 answer is therefore 8 bytes, a FIX32 answer 10 and a frame 22.
    EXPECT_EQ(block.size(), Width(itemType) + 6);
    // Compares only ItemType and Item. For a UINT16 these are 6 of the 8 bytes; the last two are
    // not compared because their content is not defined.
    EXPECT_EQ(block.substr(0, 2 + item.one.size()), Half(itemType) + item.one);
}

// The written part of a list block, without its spare last byte.
std::string Written(const std::string& block)
{
    // The spare byte comes from the one-byte ItemList that the TWAIN structure already counts in
    // its size, with the items' full length added to it.
    return block.empty() ? block : block.substr(0, block.size() - 1);
}

// Loads the source afresh for each test but leaves opening it to the test body, so a test can
// first change the application identity in ds, as the protocol test does. GoogleTest runs TearDown
// even when an assertion ended the test early, so settings and source do not leak into the next
// one.
class CapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are written before the load so that they are in place when the source starts.
        // The answers in the table belong to type 4; CapsOtherScannerTest shows type 1 refusing
        // the capabilities it asks for.
        WriteStandardSettings(4);
        ASSERT_TRUE(LoadDataSource(&ds));
    }
    void TearDown() override
    {
        // Runs whatever state the test left the source in, including already closed, so the result
        // is not checked. Closing comes before unloading, the reverse of how the session was set
        // up.
        CloseSource(ds);
        UnloadDataSource(&ds);
        RemoveSettings();
    }

    TW_UINT16 Ask(TW_UINT16 MSG, TW_CAPABILITY* capability)
    {
        return CallSource(ds, DG_CONTROL, DAT_CAPABILITY, MSG, capability);
    }

    // Asks and takes the answer's block; fails the test if the request fails.
    ContainerBytes Answer(TW_UINT16 MSG, TW_UINT16 cap, TW_UINT16 expectedConType)
    {
        // Starts with a null handle and a don't-care type, so whatever is found there after the
        // call was put there by the source.
        TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
        TW_UINT16 rc = Ask(MSG, &capability);
        EXPECT_EQ(rc, TWRC_SUCCESS) << "MSG " << MSG;
        if (rc != TWRC_SUCCESS) {
            // A refused request must not hand out a block that the application would not know it
            // has to free.
            EXPECT_EQ(capability.hContainer, nullptr);
            return ContainerBytes();
        }
        // A success must also leave a clean condition code, so each use of this helper checks the
        // return code and the status together.
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SUCCESS);
        EXPECT_EQ(capability.ConType, expectedConType) << "MSG " << MSG;
        ContainerBytes block = TakeContainer(&capability);
        EXPECT_TRUE(block.valid) << "MSG " << MSG;
        return block;
    }

    // A one-value MSG_SET; the condition code it leaves.
    TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 itemType, const std::string& item, TW_UINT16* rc)
    {
        TW_CAPABILITY capability = {cap, TWON_ONEVALUE, MakeOneValue(itemType, item)};
        *rc = Ask(MSG_SET, &capability);
        // The application's block is only read: it is still the application's to free.
        EXPECT_NE(GlobalFlags(capability.hContainer) & GMEM_INVALID_HANDLE, GMEM_INVALID_HANDLE);
        // A lock count of zero means that each GlobalLock the source made on the application's
        // block was matched by an unlock, on the refusing paths too.
        EXPECT_EQ(GlobalFlags(capability.hContainer) & GMEM_LOCKCOUNT, 0u);
        GlobalFree(capability.hContainer);
        return ReadConditionCode(ds);
    }

    // The whole block, ItemType included. Callers that want only the value skip the first two
    // bytes.
    std::string Current(TW_UINT16 cap)
    {
        return Answer(MSG_GETCURRENT, cap, TWON_ONEVALUE).bytes;
    }

    // A request that must fail; the condition code it leaves.
    TW_UINT16 Refused(TW_UINT16 MSG, TW_UINT16 cap)
    {
        // The container is null, which matters for MSG_SET. A capability that may be set answers
        // TWCC_BADVALUE for it, while a read-only one has to answer TWCC_CAPBADOPERATION, so the
        // permission has to be checked before the container is read.
        TW_CAPABILITY capability = {cap, TWON_ONEVALUE, nullptr};
        EXPECT_EQ(Ask(MSG, &capability), TWRC_FAILURE) << "cap " << cap << " MSG " << MSG;
        return ReadConditionCode(ds);
    }

    DsSession ds;
};

// Checks a MSG_GET block against its table row, field by field at the packed offsets of the TWAIN
// containers. The size assertions come first so that the reads after them stay inside the block;
// when one fails it leaves only this function, and the table walk goes on with the next checks.
void ExpectGetAnswer(const CapAnswer& row, const std::string& block)
{
    size_t width = Width(row.itemType);
    TW_UINT32 count = static_cast<TW_UINT32>(row.listed.size());
    switch (row.getContainer) {
    case TWON_ONEVALUE:
        ExpectOneValue(block, row.itemType, row.currentValue);
        return;
    case TWON_ENUMERATION:
        // 14 bytes of ItemType, NumItems, CurrentIndex and DefaultIndex, plus the spare byte. Four
        // resolutions of 4 bytes give 16 + 15 = 31.
        ASSERT_EQ(block.size(), width * count + 15);
        EXPECT_EQ(HalfAt(block, 0), row.itemType);
        EXPECT_EQ(WordAt(block, 2), count);
        EXPECT_EQ(WordAt(block, 6), row.currentIndex);
        EXPECT_EQ(WordAt(block, 10), row.defaultIndex);
        EXPECT_EQ(block.substr(14, width * count), ListBytes(row.listed));
        return;
    case TWON_ARRAY:
        // 2 bytes of ItemType, 4 of NumItems and the spare byte, with the items starting at offset
        // 6.
        ASSERT_EQ(block.size(), width * count + 7);
        EXPECT_EQ(HalfAt(block, 0), row.itemType);
        EXPECT_EQ(WordAt(block, 2), count);
        EXPECT_EQ(block.substr(6, width * count), ListBytes(row.listed));
        return;
    case TWON_RANGE:
        // Guards the three index accesses that follow against a table row with too few values.
        ASSERT_EQ(row.listed.size(), 3u);
        // A range has no undefined bytes, so the whole 22-byte block is compared: ItemType, then
        // minimum, maximum, step, default and current.
        EXPECT_EQ(block, Half(row.itemType) + row.listed[0].one + row.listed[1].one + row.listed[2].one
                             + row.defaultValue.one + row.currentValue.one);
        return;
    default:
        FAIL() << "unexpected container " << row.getContainer;
    }
}

TEST_F(CapsTest, EveryCapabilityAnswersAsTheTableSays)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    const std::vector<CapAnswer> answers = AnswersAtLoad();

    // The walk covers exactly the capabilities the source says it supports.
    std::set<TW_UINT16> walked;
    // The set drops repeated ids. Comparing it with supportedIds finds missing or surplus rows,
    // and the size check after it finds a capability listed twice.
    for (const CapAnswer& row : answers)
        walked.insert(row.cap);
    EXPECT_EQ(walked, std::set<TW_UINT16>(supportedIds, supportedIds + supportedIdCount));
    ASSERT_EQ(answers.size(), supportedIdCount);

    for (const CapAnswer& row : answers) {
        SCOPED_TRACE(row.name);
        ContainerBytes support = Answer(MSG_QUERYSUPPORT, row.cap, TWON_ONEVALUE);
        // The operation bits travel as a UINT32, whatever the item type of the capability itself,
        // so this block is 10 bytes for each row.
        ExpectOneValue(support.bytes, TWTY_UINT32, {Word(row.ops), Word(row.ops)});

        ContainerBytes get = Answer(MSG_GET, row.cap, row.getContainer);
        ExpectGetAnswer(row, get.bytes);

        // The list of supported capabilities has no single current value, so its current and
        // default answers are arrays holding the same items as MSG_GET.
        TW_UINT16 valueContainer = row.valuesAreListed ? TWON_ARRAY : TWON_ONEVALUE;
        ContainerBytes current = Answer(MSG_GETCURRENT, row.cap, valueContainer);
        ContainerBytes byDefault = Answer(MSG_GETDEFAULT, row.cap, valueContainer);
        if (row.valuesAreListed) {
            EXPECT_EQ(current.bytes.size(), get.bytes.size());
            // The sizes are compared in full but the contents without the last byte, which may
            // differ between two otherwise equal blocks.
            EXPECT_EQ(Written(current.bytes), Written(get.bytes));
            EXPECT_EQ(Written(byDefault.bytes), Written(get.bytes));
        } else {
            ExpectOneValue(current.bytes, row.itemType, row.currentValue);
            ExpectOneValue(byDefault.bytes, row.itemType, row.defaultValue);
        }
    }
}

TEST_F(CapsTest, AnswerReplacesTheApplicationsHandleWithoutFreeingIt)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // Stands for a handle the application left in the structure. The source must neither free it
    // nor fill it, only overwrite the field, so the application has to keep its own copy of the
    // handle.
    HGLOBAL left = GlobalAlloc(GMEM_MOVEABLE, 32);
    TW_CAPABILITY capability = {CAP_SUPPORTEDCAPS, TWON_ONEVALUE, left};
    ASSERT_EQ(Ask(MSG_GET, &capability), TWRC_SUCCESS);
    EXPECT_NE(capability.hContainer, left);
    EXPECT_EQ(capability.ConType, TWON_ARRAY);
    // The size can still be read and is unchanged, so the block was neither freed nor reallocated.
    EXPECT_EQ(GlobalSize(left), 32u);
    ContainerBytes answer = TakeContainer(&capability);
    // 41 supported ids of 2 bytes each plus the 7 bytes around them in an array. The number
    // changes with each id added to supportedIds.
    EXPECT_EQ(answer.bytes.size(), 89u);
    GlobalFree(left);
}

struct SetCase {
    const char* name;
    TW_UINT16 cap;
    TW_UINT16 itemType;
    // The bytes placed after ItemType, which need not suit itemType: some cases pass a mismatched
    // type on purpose.
    std::string item;
    TW_UINT16 conditionCode;
    // Filled in for refused sets as well, where it is the value that must have survived.
    Item currentAfter;    // MSG_GETCURRENT's Item once the set is done
};

// Run in order: each case starts from the values the previous ones left.
TEST_F(CapsTest, OneValueSetAcceptsAllowedValuesAndRefusesTheRest)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // Zeroed first, so the 34 bytes passed on are the name followed by zeros up to the end of the
    // string type.
    TW_STR32 ordered = {};
    strcpy(ordered, "ORDERED");
    // Order carries state. Resolution 600 is accepted first, so the refused 250 must still leave
    // 600, not the 300 of a fresh load. For a UINT16 only the low half counts: 0xABCD0002 is read
    // as 2, TWSX_MEMORY. Highlight runs from 0 to 255 in steps of 1, so 127.5, 256 and -1 are
    // refused while 255 passes. Inserting a case may change what later cases for the same
    // capability have to expect.
    const SetCase cases[] = {
        {"allowed resolution", ICAP_XRESOLUTION, TWTY_FIX32, Word(Fix(600)), TWCC_SUCCESS, F(600)},
        {"resolution not allowed", ICAP_XRESOLUTION, TWTY_FIX32, Word(Fix(250)), TWCC_BADVALUE, F(600)},
        {"resolution as UINT16", ICAP_XRESOLUTION, TWTY_UINT16, Word(300), TWCC_BADVALUE, F(600)},
        {"mechanism as UINT32", ICAP_XFERMECH, TWTY_UINT32, Word(TWSX_NATIVE), TWCC_BADVALUE, U16(TWSX_MEMORY)},
        {"native mechanism", ICAP_XFERMECH, TWTY_UINT16, Word(TWSX_NATIVE), TWCC_SUCCESS, U16(TWSX_NATIVE)},
        {"mechanism high bits ignored", ICAP_XFERMECH, TWTY_UINT16, Word(0xABCD0002), TWCC_SUCCESS, U16(TWSX_MEMORY)},
        {"file mechanism", ICAP_XFERMECH, TWTY_UINT16, Word(TWSX_FILE), TWCC_BADVALUE, U16(TWSX_MEMORY)},
        // Its own current and default value, though not among the allowed ones.
        {"feeder off, current and default", CAP_FEEDERENABLED, TWTY_BOOL, Word(FALSE), TWCC_SUCCESS, Bool(false)},
        {"feeder on", CAP_FEEDERENABLED, TWTY_BOOL, Word(TRUE), TWCC_SUCCESS, Bool(true)},
        {"feeder off again, the default", CAP_FEEDERENABLED, TWTY_BOOL, Word(FALSE), TWCC_SUCCESS, Bool(false)},
        {"halftone by name", ICAP_HALFTONES, TWTY_STR32, std::string(ordered, 34), TWCC_SUCCESS, Str32("ORDERED")},
        {"unknown halftone", ICAP_HALFTONES, TWTY_STR32, Padded("RANDOM", 34), TWCC_BADVALUE, Str32("ORDERED")},
        {"frame off the page", ICAP_FRAMES, TWTY_FRAME, Frame(F(0), F(0), F(8), F(10)).one, TWCC_BADVALUE, Frame(F(0), F(0), F(8, 0x8000), F(11))},
        {"the one frame", ICAP_FRAMES, TWTY_FRAME, Frame(F(0), F(0), F(8, 0x8000), F(11)).one, TWCC_SUCCESS, Frame(F(0), F(0), F(8, 0x8000), F(11))},
        {"transfer count", CAP_XFERCOUNT, TWTY_INT16, Word(0xFFFF), TWCC_SUCCESS, I16(-1)},
        {"transfer count other", CAP_XFERCOUNT, TWTY_INT16, Word(3), TWCC_BADVALUE, I16(-1)},
        // Range capabilities also take values on their advertised grid.
        {"highlight default", ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(128)), TWCC_SUCCESS, F(128)},
        {"highlight off grid", ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(127, 0x8000)), TWCC_BADVALUE, F(128)},
        {"highlight above", ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(256)), TWCC_BADVALUE, F(128)},
        {"highlight below", ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(-1)), TWCC_BADVALUE, F(128)},
        {"highlight maximum", ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(255)), TWCC_SUCCESS, F(255)},
        {"shadow inside", ICAP_SHADOW, TWTY_FIX32, Word(Fix(17)), TWCC_SUCCESS, F(17)},
        {"threshold inside", ICAP_THRESHOLD, TWTY_FIX32, Word(Fix(200)), TWCC_SUCCESS, F(200)},
        {"contrast maximum", ICAP_CONTRAST, TWTY_FIX32, Word(Fix(1000)), TWCC_SUCCESS, F(1000)},
        {"contrast default", ICAP_CONTRAST, TWTY_FIX32, Word(Fix(0)), TWCC_SUCCESS, F(0)},
        {"contrast off grid", ICAP_CONTRAST, TWTY_FIX32, Word(Fix(500)), TWCC_BADVALUE, F(0)},
        {"contrast advertised minimum", ICAP_CONTRAST, TWTY_FIX32, Word(Fix(-1000, 1)), TWCC_SUCCESS, F(-1000, 1)},
        // Brightness keeps exactly its eight levels.
        {"brightness level", ICAP_BRIGHTNESS, TWTY_FIX32, Word(Fix(7)), TWCC_SUCCESS, F(7)},
        {"brightness between levels", ICAP_BRIGHTNESS, TWTY_FIX32, Word(Fix(1, 0x8000)), TWCC_BADVALUE, F(7)},
        {"brightness above", ICAP_BRIGHTNESS, TWTY_FIX32, Word(Fix(8)), TWCC_BADVALUE, F(7)},
        {"brightness near zero", ICAP_BRIGHTNESS, TWTY_FIX32, Word(Fix(0, 1)), TWCC_BADVALUE, F(7)},
        {"brightness zero", ICAP_BRIGHTNESS, TWTY_FIX32, Word(Fix(0)), TWCC_SUCCESS, F(0)},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TW_UINT16 rc = 0;
        EXPECT_EQ(SetOne(c.cap, c.itemType, c.item, &rc), c.conditionCode);
        // The return code is derived from the condition code, so a failure with a clean status, or
        // a success with a stale one, does not pass.
        EXPECT_EQ(rc, c.conditionCode == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE);
        // Skips ItemType and compares only as many bytes as the expected item has, leaving out the
        // undefined tail of a 16-bit answer.
        EXPECT_EQ(Current(c.cap).substr(2, c.currentAfter.one.size()), c.currentAfter.one);
    }
}

TEST_F(CapsTest, SetWithAListContainerSucceedsAndChangesNothing)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // The mechanism as loaded, memory transfer, for comparison after each list has been sent.
    const std::string before = Current(ICAP_XFERMECH);
    // The same bytes are sent under three container types. They are laid out as an enumeration: a
    // count of 1, two zero indexes and the native mechanism. If the source applied them, the
    // current value or the number of choices would change.
    for (TW_UINT16 conType : {TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE}) {
        // A list naming only the native mechanism, which would narrow the choice.
        HGLOBAL list = MakeOneValue(TWTY_UINT16, Word(1) + Word(0) + Word(0) + Half(TWSX_NATIVE));
        TW_CAPABILITY capability = {ICAP_XFERMECH, conType, list};
        EXPECT_EQ(Ask(MSG_SET, &capability), TWRC_SUCCESS) << conType;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_SUCCESS);
        // The handle stays in place and stays the application's, which frees it right after.
        EXPECT_EQ(capability.hContainer, list);
        GlobalFree(list);
        EXPECT_EQ(Current(ICAP_XFERMECH), before);
    }
    ContainerBytes get = Answer(MSG_GET, ICAP_XFERMECH, TWON_ENUMERATION);
    // Offset 2 holds NumItems. Both mechanisms, native and memory, are still on offer.
    EXPECT_EQ(WordAt(get.bytes, 2), 2u);
}

TEST_F(CapsTest, SetWithoutAReadableOneValueIsABadValue)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // Windows returns a discarded memory object for a movable allocation of zero bytes: the handle
    // is not null, but GlobalLock gives null for it.
    HGLOBAL unlockable = GlobalAlloc(GMEM_MOVEABLE, 0);
    // Holds the two bytes of ItemType and nothing after them, so reading an Item would run past
    // the requested size.
    HGLOBAL itemTypeOnly = MakeOneValue(TWTY_FIX32, "");
    // A proper one-value block with an allowed resolution. The cases that use it can therefore be
    // refused only for their container type.
    HGLOBAL valid = MakeOneValue(TWTY_FIX32, Word(Fix(600)));
    struct Case {
        const char* name;
        TW_UINT16 conType;
        HGLOBAL container;
    };
    const Case cases[] = {
        {"no container", TWON_ONEVALUE, nullptr},
        {"unlockable container", TWON_ONEVALUE, unlockable},
        {"no room for the item", TWON_ONEVALUE, itemTypeOnly},
        {"unknown container type", 99, valid},
        {"don't-care container type", TWON_DONTCARE16, valid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TW_CAPABILITY capability = {ICAP_XRESOLUTION, c.conType, c.container};
        EXPECT_EQ(Ask(MSG_SET, &capability), TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE);
        // Still the 300 from load. Had one of the blocks been taken, the valid one would have left
        // 600 here.
        EXPECT_EQ(Current(ICAP_XRESOLUTION).substr(2, 4), Word(Fix(300)));
    }
    GlobalFree(unlockable);
    GlobalFree(itemTypeOnly);
    GlobalFree(valid);
}

TEST_F(CapsTest, NullDataIsABadValueForEveryMessage)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // The null check has to come before the capability id is read, since the id itself lives in
    // the structure that is not there.
    for (TW_UINT16 MSG : {MSG_GET, MSG_GETCURRENT, MSG_SET, MSG_RESET, MSG_QUERYSUPPORT}) {
        EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_CAPABILITY, MSG, nullptr), TWRC_FAILURE) << MSG;
        EXPECT_EQ(ReadConditionCode(ds), TWCC_BADVALUE) << MSG;
    }
}

TEST_F(CapsTest, OperationsOutsideARecordsBitsOrTheTableAreRefused)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 MSG;
        TW_UINT16 conditionCode;
    };
    // Two kinds of refusal are kept apart. A set or reset that the capability's bits exclude gives
    // TWCC_CAPBADOPERATION, while a message outside the known operations, or an id that is not in
    // the table, gives TWCC_CAPUNSUPPORTED.
    const Case cases[] = {
        {CAP_SUPPORTEDCAPS, MSG_SET, TWCC_CAPBADOPERATION},
        {CAP_SUPPORTEDCAPS, MSG_RESET, TWCC_CAPBADOPERATION},
        {ICAP_PLANARCHUNKY, MSG_SET, TWCC_CAPBADOPERATION},
        {ICAP_BITORDER, MSG_RESET, TWCC_CAPBADOPERATION},
        {CAP_UICONTROLLABLE, MSG_SET, TWCC_CAPBADOPERATION},
        {ICAP_XRESOLUTION, MSG_GETFIRST, TWCC_CAPUNSUPPORTED},
        {ICAP_XRESOLUTION, MSG_GETNEXT, TWCC_CAPUNSUPPORTED},
        {ICAP_XRESOLUTION, 0x0009, TWCC_CAPUNSUPPORTED},
        {0x7777, MSG_GET, TWCC_CAPUNSUPPORTED},
        {0x7777, MSG_QUERYSUPPORT, TWCC_CAPUNSUPPORTED},
        {0x0000, MSG_GET, TWCC_CAPUNSUPPORTED},   // an empty slot never answers
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refused(c.MSG, c.cap), c.conditionCode) << "cap " << c.cap << " MSG " << c.MSG;
    }
}

TEST_F(CapsTest, OlderApplicationsHearBadCapForCapabilityCodes)
{
    struct Case {
        TW_UINT16 major;
        TW_UINT16 minor;
        TW_UINT16 cap;
        TW_UINT16 MSG;
        TW_UINT16 conditionCode;
    };
    // The change lies between protocol 1.5 and 1.6. Major and minor must be weighed together: 2.0
    // has a smaller minor number than 1.5 yet has to get the newer codes. The last case sets with
    // a null container, which gives a general code that is not translated.
    const Case cases[] = {
        {1, 5, CAP_SUPPORTEDCAPS, MSG_SET, TWCC_BADCAP},
        {1, 9, CAP_SUPPORTEDCAPS, MSG_SET, TWCC_CAPBADOPERATION},
        {2, 0, CAP_SUPPORTEDCAPS, MSG_SET, TWCC_CAPBADOPERATION},
        {1, 4, 0x7777, MSG_GET, TWCC_BADCAP},
        {1, 6, 0x7777, MSG_GET, TWCC_CAPUNSUPPORTED},
        {1, 5, ICAP_XRESOLUTION, MSG_GETFIRST, TWCC_BADCAP},
        {2, 0, ICAP_XRESOLUTION, MSG_GETFIRST, TWCC_CAPUNSUPPORTED},
        {1, 5, ICAP_XRESOLUTION, MSG_SET, TWCC_BADVALUE},   // general codes pass unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " cap " << c.cap);
        // The version is set while the source is closed, so that it is in the identity the source
        // is opened with.
        ds.app.ProtocolMajor = c.major;
        ds.app.ProtocolMinor = c.minor;
        ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
        EXPECT_EQ(Refused(c.MSG, c.cap), c.conditionCode);
        // Success is reported as success at every protocol.
        Answer(MSG_GETCURRENT, ICAP_XRESOLUTION, TWON_ONEVALUE);
        // Each round ends closed so that the next can open with another version. It is an
        // assertion because later rounds would mean nothing if the source stayed open.
        ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);
    }
}

TEST_F(CapsTest, ResetBringsTheDefaultBackAndAnswersIt)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    // Moves the value away from its default first; otherwise the reset could do nothing and still
    // pass.
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, Word(TWSX_NATIVE), &rc), TWCC_SUCCESS);
    ContainerBytes reset = Answer(MSG_RESET, ICAP_XFERMECH, TWON_ONEVALUE);
    ExpectOneValue(reset.bytes, TWTY_UINT16, U16(TWSX_MEMORY));
    // Asked for separately, because the reset's own answer could carry the default without the
    // stored value having changed.
    ExpectOneValue(Current(ICAP_XFERMECH), TWTY_UINT16, U16(TWSX_MEMORY));

    ASSERT_EQ(SetOne(ICAP_HALFTONES, TWTY_STR32, Padded("ORDERED", 34), &rc), TWCC_SUCCESS);
    reset = Answer(MSG_RESET, ICAP_HALFTONES, TWON_ONEVALUE);
    ExpectOneValue(reset.bytes, TWTY_STR32, Str32("FLOYD/STEINBURG"));
}

TEST_F(CapsTest, HorizontalAndVerticalResolutionShareOneValue)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    // Set through the vertical capability and read back through the horizontal one. The reset
    // further down goes the opposite way, so sharing is shown in both directions.
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, Word(Fix(200)), &rc), TWCC_SUCCESS);
    ExpectOneValue(Current(ICAP_XRESOLUTION), TWTY_FIX32, F(200));
    ContainerBytes get = Answer(MSG_GET, ICAP_XRESOLUTION, TWON_ENUMERATION);
    // 200 is the first of the four resolutions, so the current index drops from 1 to 0 while the
    // default index must stay where it was.
    EXPECT_EQ(WordAt(get.bytes, 6), 0u);   // CurrentIndex of 200
    EXPECT_EQ(WordAt(get.bytes, 10), 1u);  // DefaultIndex of 300

    ContainerBytes reset = Answer(MSG_RESET, ICAP_XRESOLUTION, TWON_ONEVALUE);
    ExpectOneValue(reset.bytes, TWTY_FIX32, F(300));
    ExpectOneValue(Current(ICAP_YRESOLUTION), TWTY_FIX32, F(300));
}

TEST_F(CapsTest, HalftoneSetByNameMovesTheEnumerationIndex)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    ASSERT_EQ(SetOne(ICAP_HALFTONES, TWTY_STR32, Padded("ORDERED", 34), &rc), TWCC_SUCCESS);
    ContainerBytes get = Answer(MSG_GET, ICAP_HALFTONES, TWON_ENUMERATION);
    // Two names of 34 bytes plus the 15 bytes around an enumeration: 68 + 15.
    EXPECT_EQ(get.bytes.size(), 83u);
    // The set passed a name, but the enumeration reports a position: ORDERED is the second entry,
    // index 1, while the default at offset 10 stays on the first.
    EXPECT_EQ(WordAt(get.bytes, 6), 1u);
    EXPECT_EQ(WordAt(get.bytes, 10), 0u);
}

TEST_F(CapsTest, ValuesSurviveCloseAndOpenWhileTheTableDoesNot)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, Word(TWSX_NATIVE), &rc), TWCC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_HIGHLIGHT, TWTY_FIX32, Word(Fix(42)), &rc), TWCC_SUCCESS);
    ASSERT_EQ(CloseSource(ds), TWRC_SUCCESS);

    // With the source closed not even the list of supported capabilities can be queried. The table
    // is there only between open and close, although the source remains loaded.
    EXPECT_EQ(Refused(MSG_GETCURRENT, ICAP_XFERMECH), TWCC_CAPUNSUPPORTED);
    EXPECT_EQ(Refused(MSG_QUERYSUPPORT, CAP_SUPPORTEDCAPS), TWCC_CAPUNSUPPORTED);

    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    ExpectOneValue(Current(ICAP_XFERMECH), TWTY_UINT16, U16(TWSX_NATIVE));
    // A range carries default and current side by side, so one block shows that the 42 was kept
    // and that it did not become the new default.
    ContainerBytes range = Answer(MSG_GET, ICAP_HIGHLIGHT, TWON_RANGE);
    EXPECT_EQ(WordAt(range.bytes, 14), Fix(128));   // DefaultValue
    EXPECT_EQ(WordAt(range.bytes, 18), Fix(42));    // CurrentValue
}

TEST_F(CapsTest, SuccessClearsAnEarlierConditionCode)
{
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    TW_SETUPMEMXFER setup = {};
    // A zeroed setup is refused and leaves a failure code behind. That code is not read here, so
    // it is the successful request that has to replace it.
    ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_SETUPMEMXFER, MSG_SET, &setup), TWRC_FAILURE);
    TW_CAPABILITY capability = {ICAP_XFERMECH, TWON_DONTCARE16, nullptr};
    ASSERT_EQ(Ask(MSG_GETCURRENT, &capability), TWRC_SUCCESS);
    TakeContainer(&capability);
    EXPECT_EQ(ReadConditionCode(ds), TWCC_SUCCESS);
}

// Has no SetUp, because the test writes settings for another scanner type and these must be in
// place before the load.
class CapsOtherScannerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseSource(ds);
        UnloadDataSource(&ds);
        RemoveSettings();
    }
    DsSession ds;
};

TEST_F(CapsOtherScannerTest, NoCapabilityIsSupportedForOtherScannerTypes)
{
    WriteStandardSettings(1);
    ASSERT_TRUE(LoadDataSource(&ds));
    ASSERT_EQ(OpenSource(ds), TWRC_SUCCESS);
    // Opening succeeds for this scanner type, yet the capabilities asked for are refused, even the
    // list of supported ones. They are the same ids that the type 4 table answers.
    for (TW_UINT16 cap : {ICAP_XRESOLUTION, CAP_SUPPORTEDCAPS, ICAP_BITDEPTH}) {
        TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(CallSource(ds, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability), TWRC_FAILURE);
        EXPECT_EQ(ReadConditionCode(ds), TWCC_CAPUNSUPPORTED) << cap;
        // Still the null passed in, so a refusal leaves the application nothing to free.
        EXPECT_EQ(capability.hContainer, nullptr);
    }
}

} // namespace
