// Capability containers as an application sees them: the bytes it reads
// out of a block, and the items it writes into one.
#pragma once

#include <string>

#include "core/twain.h"

// Little-endian bytes of a 32-bit and a 16-bit field.
std::string Word(TW_UINT32 word);
std::string Half(TW_UINT16 half);
// A TW_FIX32 as one 32-bit word: Whole in the low half, Frac in the high.
TW_UINT32 Fix(TW_INT16 whole, TW_UINT16 frac = 0);
// Text NUL-padded (or cut) to the given width.
std::string Padded(const std::string& text, size_t width);

struct ContainerBytes {
    bool valid = false;      // a lockable, unlocked block was handed over
    std::string bytes;       // all GlobalSize bytes of the block
};
// Copies the block of an answer and frees it, as the application must.
ContainerBytes TakeContainer(TW_CAPABILITY* capability);
// An application's TW_ONEVALUE: ItemType followed by the given item bytes.
HGLOBAL MakeOneValue(TW_UINT16 itemType, const std::string& item);

// Fields of a block read as the application reads them.
TW_UINT16 HalfAt(const std::string& bytes, size_t offset);
TW_UINT32 WordAt(const std::string& bytes, size_t offset);
