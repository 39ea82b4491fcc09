/*
 * Converts between numeric fields and the raw bytes of TWAIN container blocks, and moves those
 * blocks in and out of global memory. Fields go through memory as they stand, so the byte order is
 * the machine's own. MakeOneValue allocates a block for its caller, while TakeContainer consumes
 * one.
 */
#include "support/cap_bytes.h"

#include <string.h>

std::string Word(TW_UINT32 word)
{
    return std::string(reinterpret_cast<const char*>(&word), sizeof(word));
}

std::string Half(TW_UINT16 half)
{
    return std::string(reinterpret_cast<const char*>(&half), sizeof(half));
}

TW_UINT32 Fix(TW_INT16 whole, TW_UINT16 frac)
{
    // Casting whole to 16 unsigned bits stops a negative value from sign-extending over the
    // fraction: Fix(-1, 0x8000) gives 0x8000FFFF.
    return static_cast<TW_UINT16>(whole) | (static_cast<TW_UINT32>(frac) << 16);
}

std::string Padded(const std::string& text, size_t width)
{
    std::string slot = text;
    slot.resize(width, '\0');
    return slot;
}

ContainerBytes TakeContainer(TW_CAPABILITY* capability)
{
    ContainerBytes result;
    HGLOBAL block = capability->hContainer;
    if (block == nullptr)
        return result;
    // The lock count must be read before GlobalLock raises it. A block handed over still locked
    // yields its bytes, but valid stays false.
    bool unlocked = (GlobalFlags(block) & GMEM_LOCKCOUNT) == 0;
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    if (bytes != nullptr) {
        result.bytes.assign(bytes, GlobalSize(block));
        GlobalUnlock(block);
        result.valid = unlocked;
    }
    GlobalFree(block);
    capability->hContainer = nullptr;
    return result;
}

HGLOBAL MakeOneValue(TW_UINT16 itemType, const std::string& item)
{
    std::string bytes = Half(itemType) + item;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* data = GlobalLock(block);
    memcpy(data, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

TW_UINT16 HalfAt(const std::string& bytes, size_t offset)
{
    TW_UINT16 half = 0;
    // A field that would run past the end reads as 0.
    if (offset + sizeof(half) <= bytes.size())
        memcpy(&half, bytes.data() + offset, sizeof(half));
    return half;
}

TW_UINT32 WordAt(const std::string& bytes, size_t offset)
{
    TW_UINT32 word = 0;
    if (offset + sizeof(word) <= bytes.size())
        memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}
