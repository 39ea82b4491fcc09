// What a source answers to MSG_GET, shown as an application would read it:
// every read checked against the size of the container's block, so that an
// index or a count past the list is shown instead of read.
#include "cap_report.h"

#include <stdio.h>
#include <string.h>

#include "manager_link.h"

namespace {

// Asks the source for a capability and turns the container it returns into one line of text.
// ReportCapability sends the triplet, locks the returned handle and passes its address and size as
// a ContainerBlock to ContainerText, which looks up the item type and then picks a formatter by
// container type. The formatters fetch bytes through ReadAt, and ItemText turns them into a
// number. ContainerBlock only borrows the memory, so the handle must stay locked until the text is
// built.
struct ItemTypeForm {
    TW_UINT16 itemType;
    size_t width;
    bool isSigned;
};

// The item types whose values are numbers of at most 32 bits.
const ItemTypeForm itemTypeForms[] = {
    {TWTY_INT8, 1, true},    {TWTY_INT16, 2, true},   {TWTY_INT32, 4, true},
    {TWTY_UINT8, 1, false},  {TWTY_UINT16, 2, false}, {TWTY_UINT32, 4, false},
    {TWTY_BOOL, 2, false},   {TWTY_FIX32, 4, false},
};

// The item type is read from offset 0 whatever the container type, so these two bytes are the
// least a block must hold.
const size_t containerItemTypeSize = sizeof(TW_UINT16);
const size_t enumerationListAt = offsetof(TW_ENUMERATION, ItemList);
const size_t arrayListAt = offsetof(TW_ARRAY, ItemList);
// Bounds the loop in ListText however large a count the source gives; the count itself is still
// printed in full.
const TW_UINT32 mostItemsShown = 64;

// The locked container and how many bytes it holds.
struct ContainerBlock {
    const TW_UINT8* bytes;
    size_t size;
};

const ItemTypeForm* FindItemTypeForm(TW_UINT16 itemType)
{
    for (const ItemTypeForm& form : itemTypeForms) {
        if (form.itemType == itemType)
            return &form;
    }
    // Without a form the item width is unknown, so ContainerText then names the type number and
    // reads no items.
    return nullptr;
}

// The offset in 64 bits: a count or index the source made up must not
// wrap round into the block.
bool ReadAt(const ContainerBlock& block, unsigned long long offset, size_t width, void* out)
{
    // Subtracting instead of adding keeps the check from overflowing, and the first test keeps the
    // subtraction from going below zero. In a block of 20 bytes, offset 18 with width 4 fails
    // because only 2 bytes remain.
    if (offset > block.size || width > block.size - offset)
        return false;
    memcpy(out, block.bytes + offset, width);
    return true;
}

// A count or index that lies beyond the block comes back as 0, because a refused ReadAt leaves
// value untouched.
TW_UINT32 WordAt(const ContainerBlock& block, size_t offset)
{
    TW_UINT32 value = 0;
    ReadAt(block, offset, sizeof(value), &value);
    return value;
}

// An item of a range or one value: 32 bits, of which the type uses the low ones.
std::string ItemText(const ItemTypeForm& form, const TW_UINT8* item)
{
    if (form.itemType == TWTY_FIX32) {
        TW_FIX32 fix;
        memcpy(&fix, item, sizeof(fix));
        return Fix32Text(fix);
    }
    TW_UINT32 raw = 0;
    memcpy(&raw, item, form.width);
    long long value = raw;
    // Extends the sign by hand for the narrow types: an INT16 of -1 arrives as raw 65535, bit 15
    // is set, and 65535 - 65536 gives -1. A 32-bit value needs only the cast.
    if (form.isSigned && form.width < sizeof(raw) && (raw >> (form.width * 8 - 1)) != 0)
        value -= 1LL << (form.width * 8);
    else if (form.isSigned && form.width == sizeof(raw))
        value = static_cast<TW_INT32>(raw);
    return std::to_string(value);
}

// Item i of the list at listAt, or a note that the block ends before it.
std::string ListItemText(const ContainerBlock& block, const ItemTypeForm& form, size_t listAt,
                         TW_UINT32 index)
{
    TW_UINT8 item[sizeof(TW_UINT32)] = {};
    // List items are packed at the width of their type, so item 3 of a UINT16 list lies 6 bytes
    // past listAt. The cast comes before the multiplication, so that the product is formed in 64
    // bits.
    if (!ReadAt(block, listAt + static_cast<unsigned long long>(index) * form.width, form.width,
                item))
        return "past the block";
    return ItemText(form, item);
}

std::string ListText(const ContainerBlock& block, const ItemTypeForm& form, size_t listAt,
                     TW_UINT32 count)
{
    std::string text = "(";
    TW_UINT32 shown = count < mostItemsShown ? count : mostItemsShown;
    // An item outside the block does not end the loop; it prints as a note, so the text shows
    // where the data runs out.
    for (TW_UINT32 i = 0; i < shown; ++i)
        text += (i == 0 ? "" : ", ") + ListItemText(block, form, listAt, i);
    return text + (shown < count ? ", ...)" : ")");
}

std::string IndexText(const char* name, const ContainerBlock& block, const ItemTypeForm& form,
                      TW_UINT32 index, TW_UINT32 count)
{
    std::string text = std::string(name) + " index " + std::to_string(index);
    // An index equal to count is already outside, so an empty list reports both of its indexes
    // this way.
    if (index >= count)
        return text + " (past the list)";
    // The item is read again from the block, so index 100 of 200 still shows its value although
    // ListText stops at 64.
    return text + " (" + ListItemText(block, form, enumerationListAt, index) + ")";
}

std::string RangeText(const ContainerBlock& block, const ItemTypeForm& form)
{
    const struct {
        const char* label;
        size_t offset;
    } fields[] = {
        {"from ", offsetof(TW_RANGE, MinValue)},
        {" to ", offsetof(TW_RANGE, MaxValue)},
        {" step ", offsetof(TW_RANGE, StepSize)},
        {", default ", offsetof(TW_RANGE, DefaultValue)},
        {", current ", offsetof(TW_RANGE, CurrentValue)},
    };
    std::string text = "range ";
    for (const auto& field : fields) {
        // Each field must have its full 32-bit slot inside the block, even when the item type uses
        // one byte of it.
        TW_UINT8 item[sizeof(TW_UINT32)] = {};
        text += field.label;
        text += ReadAt(block, field.offset, sizeof(item), item) ? ItemText(form, item)
                                                                 : std::string("past the block");
    }
    return text;
}

std::string ContainerText(TW_UINT16 conType, const ContainerBlock& block)
{
    TW_UINT16 itemType = 0;
    if (!ReadAt(block, 0, containerItemTypeSize, &itemType))
        return "an empty container";
    const ItemTypeForm* form = FindItemTypeForm(itemType);
    if (form == nullptr)
        return "items of type " + std::to_string(itemType);
    switch (conType) {
    case TWON_ONEVALUE: {
        TW_UINT8 item[sizeof(TW_UINT32)] = {};
        if (!ReadAt(block, offsetof(TW_ONEVALUE, Item), sizeof(item), item))
            return "one value past the block";
        return "one value " + ItemText(*form, item);
    }
    case TWON_ENUMERATION: {
        TW_UINT32 count = WordAt(block, offsetof(TW_ENUMERATION, NumItems));
        return "enumeration of " + std::to_string(count) + " " +
               ListText(block, *form, enumerationListAt, count) + ", " +
               IndexText("current", block, *form,
                         WordAt(block, offsetof(TW_ENUMERATION, CurrentIndex)), count) +
               ", " +
               IndexText("default", block, *form,
                         WordAt(block, offsetof(TW_ENUMERATION, DefaultIndex)), count);
    }
    case TWON_ARRAY: {
        TW_UINT32 count = WordAt(block, offsetof(TW_ARRAY, NumItems));
        return "array of " + std::to_string(count) + " " +
               ListText(block, *form, arrayListAt, count);
    }
    case TWON_RANGE:
        return RangeText(block, *form);
    default:
        return "container type " + std::to_string(conType);
    }
}

} // namespace

std::string Fix32Text(const TW_FIX32& value)
{
    // Frac is unsigned and always adds to Whole, also for negative values: -0.5 is held as Whole
    // -1 and Frac 32768, and -1 + 32768 / 65536 prints as -0.50000.
    if (value.Frac == 0)
        return std::to_string(value.Whole);
    char text[32];
    snprintf(text, sizeof(text), "%.5f", value.Whole + value.Frac / 65536.0);
    return text;
}

std::string ReportCapability(TW_UINT16 cap)
{
    TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
    TW_UINT16 result = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability);
    if (result != TWRC_SUCCESS) {
        // Read before any other triplet is sent, because a later call can replace the condition.
        TW_UINT16 condition = ReadConditionCode(true);
        return "MSG_GET failed (return code " + std::to_string(result) + ", condition code " +
               (condition == NoConditionCode ? std::string("unknown") : ConditionText(condition)) +
               ")";
    }
    if (capability.hContainer == nullptr)
        return "no container";
    // GlobalSize gives the size of the allocation, which may be somewhat larger than what the
    // source asked for.
    ContainerBlock block = {static_cast<const TW_UINT8*>(GlobalLock(capability.hContainer)),
                            GlobalSize(capability.hContainer)};
    std::string text = block.bytes != nullptr ? ContainerText(capability.ConType, block)
                                              : std::string("a container that cannot be locked");
    // Unlocking is due only after a successful lock, while the handle is freed either way. The
    // text is a copy by now and does not refer to the block.
    if (block.bytes != nullptr)
        GlobalUnlock(capability.hContainer);
    GlobalFree(capability.hContainer);
    return text;
}
