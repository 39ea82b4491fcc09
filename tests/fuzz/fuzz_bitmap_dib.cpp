// The bitmap reader on any file, and the transfer DIB's row walk over what
// it accepts, to the last row: no byte outside the blocks is touched, the
// block stays bounded by the file (and so does every block asked for), every
// row goes out once, nothing leaks.
#include <string.h>

#include <vector>

#include "caps/image_values.h"
#include "fuzz_support.h"
#include "xfer/bitmap_reader.h"
#include "xfer/transfer_dib.h"

namespace {

const TW_UINT16 pixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
const size_t largestStripRows = 4;

// Hands out every row in strips of a size the input chooses (whole rows
// and a part row), then once more after the last.
void WalkRows(const uint8_t* data, size_t size, TW_UINT32 rowLength, DWORD rows)
{
    size_t stripLength = rowLength * (1 + data[size - 1] % largestStripRows) + data[0] % rowLength;
    std::vector<BYTE> strip(stripLength);
    DWORD copied = 0;
    TW_UINT32 lastStrip = 0;
    while (lastStrip == 0) {
        TW_UINT32 written = 0;
        FUZZ_CHECK(CopyNextRows(strip.data(), static_cast<TW_UINT32>(strip.size()), &written,
                                &lastStrip) == 1);
        FUZZ_CHECK(written % rowLength == 0 && written <= strip.size() && written > 0);
        copied += written / rowLength;
        FUZZ_CHECK(copied <= rows);
    }
    FUZZ_CHECK(copied == rows);
    FUZZ_CHECK(AllRowsCopied());
    TW_UINT32 written = 1;
    CopyNextRows(strip.data(), static_cast<TW_UINT32>(strip.size()), &written, &lastStrip);
    FUZZ_CHECK(written == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = WorkFolder() + "/twrcvimg.bmp";
    if (!WriteFile(path, data, size))
        abort();
    ShimTakeLargestGlobalRequest();
    HGLOBAL dib = ReadBitmapFile(path.c_str());
    // Nothing is asked for, taken or not, that the file could not fill: the
    // header, a colour table widened from the file's and twice its bytes
    // of pixels stay below four times its size.
    FUZZ_CHECK(ShimTakeLargestGlobalRequest() <= dibHeaderSize + 4ull * size);
    if (dib == nullptr) {
        FUZZ_CHECK(ShimLiveGlobalBlocks() == 0);
        return 0;
    }
    BITMAPINFOHEADER header;
    FUZZ_CHECK(GetDibHeader(dib, &header) == 1);
    unsigned long long tableBytes = sizeof(RGBQUAD) * DibColourCount(&header);
    unsigned long long blockSize = GlobalSize(dib);
    FUZZ_CHECK(header.biSize == dibHeaderSize);
    FUZZ_CHECK(blockSize >= dibHeaderSize + tableBytes + header.biSizeImage);
    // No block much larger than the file: the pixels may be at most twice
    // what it holds.
    FUZZ_CHECK(blockSize <= dibHeaderSize + tableBytes + 2ull * size);

    SetCurrentPixelType(pixelTypes[size % 3]);
    TW_UINT32 rowLength = 0;
    FUZZ_CHECK(HoldTransferDib(dib, &rowLength) == TRUE);
    if (rowLength != 0 && size > 0)
        WalkRows(data, size, rowLength, DibRowCount(&header));
    if (size % 2 == 0) {
        EndTransfer();
    } else {
        HGLOBAL handed = DetachTransferDib();
        FUZZ_CHECK(handed == dib);
        GlobalFree(handed);
    }
    FUZZ_CHECK(ShimLiveGlobalBlocks() == 0);
    return 0;
}
