#include "xfer/row_swap.h"

#include <tmmintrin.h>

namespace {

const DWORD groupBytes = 3;
// One shuffle takes 16 bytes and completes the 5 whole groups in them.
const DWORD shuffleBytes = 16;
const DWORD shuffleStep = 15;

typedef void (*RowSwapper)(BYTE* destination, const BYTE* source, DWORD rowBytes);

RowSwapper ChooseRowSwapper()
{
    return ProcessorHasSsse3() ? CopyRowSwappedSsse3 : CopyRowSwappedBytewise;
}

} // namespace

bool ProcessorHasSsse3()
{
    // The processor is asked before any constructor may have done it.
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

void CopyRowSwapped(BYTE* destination, const BYTE* source, DWORD rowBytes)
{
    static const RowSwapper swapper = ChooseRowSwapper();
    swapper(destination, source, rowBytes);
}

void CopyRowSwappedBytewise(BYTE* destination, const BYTE* source, DWORD rowBytes)
{
    for (DWORD j = 0; j + 2 < rowBytes; j += groupBytes) {
        destination[j] = source[j + 2];
        destination[j + 1] = source[j + 1];
        destination[j + 2] = source[j];
    }
}

__attribute__((target("ssse3")))
void CopyRowSwappedSsse3(BYTE* destination, const BYTE* source, DWORD rowBytes)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    DWORD wholeGroups = rowBytes / groupBytes * groupBytes;
    // Each shuffle stays inside the whole groups; its 16th byte, the first
    // of the next group, is written again by the next step.
    DWORD j = 0;
    for (; j + shuffleBytes <= wholeGroups; j += shuffleStep) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + j),
                         _mm_shuffle_epi8(bytes, order));
    }
    CopyRowSwappedBytewise(destination + j, source + j, rowBytes - j);
}
