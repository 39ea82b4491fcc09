// The blue-red swap of RGB rows on their way into a memory transfer's
// buffer: an SSSE3 shuffle where the processor has one, a byte loop
// elsewhere.
#pragma once

#include "core/twain.h"

// Copies a row of rowBytes bytes with each whole 3-byte group turned from
// blue, green, red into red, green, blue; bytes after the last whole group
// are not written.
void CopyRowSwapped(BYTE* destination, const BYTE* source, DWORD rowBytes);

// The two ways CopyRowSwapped chooses between, for tests: the byte loop,
// and the shuffle (to be called only where ProcessorHasSsse3 says so).
void CopyRowSwappedBytewise(BYTE* destination, const BYTE* source, DWORD rowBytes);
void CopyRowSwappedSsse3(BYTE* destination, const BYTE* source, DWORD rowBytes);
bool ProcessorHasSsse3();
