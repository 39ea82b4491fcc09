// Native and buffered memory transfer of one page.
#include "page_transfer.h"

#include <stdio.h>
#include <string.h>

#include "bitmap_file.h"
#include "manager_link.h"
#include "watchdog.h"

namespace {

// The value that stands for "not set": it prefills the strip fields the source is to fill in, and
// a buffer size equal to it counts as no answer.
const TW_UINT32 dontCare32 = 0xFFFFFFFF;
const TW_UINT32 fallbackBufferSize = 64 * 1024;
const int stalledStripLimit = 3;   // strips in a row that bring no row
const WORD rgbBitsPerPixel = 24;
const size_t rgbBytesPerPixel = 3;
const double metresPerInch = 0.0254;

// The progress line goes to stderr, so stderr is what gets tested; redirected to a file or a pipe
// it is no character device, and the carriage returns stay out of it.
bool ProgressOnTerminal()
{
    return GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR;
}

// Gray levels (or black and white) from dark to light, or the reverse for
// the vanilla flavour.
std::vector<RGBQUAD> GrayPalette(WORD bitsPerPixel, bool vanilla)
{
    size_t entries = static_cast<size_t>(1) << bitsPerPixel;
    std::vector<RGBQUAD> palette(entries);
    for (size_t i = 0; i < entries; ++i) {
        // Dividing by entries - 1 makes the last entry exactly 255: with 4 bits there are 16
        // entries, and entry 5 becomes 5 * 255 / 15 = 85. A depth of 0 would divide by zero;
        // DescribeStripImage lets only 1, 4 and 8 bits come here.
        BYTE level = static_cast<BYTE>(i * 255 / (entries - 1));
        if (vanilla)
            level = static_cast<BYTE>(255 - level);
        palette[i] = {level, level, level, 0};
    }
    return palette;
}

// Memory strips carry colour as red, green, blue; a DIB holds blue first.
void SwapRedAndBlue(StripImage* image)
{
    DWORD rowBytes = DibRowBytes(image->width, image->bitsPerPixel);
    for (LONG row = 0; row < image->height; ++row) {
        // Each row starts from its own offset, because rows lie rowBytes apart and the pixels need
        // not fill that. The three-byte step holds for 24-bit images only.
        BYTE* pixel = &image->rows[static_cast<size_t>(row) * rowBytes];
        for (LONG column = 0; column < image->width; ++column, pixel += rgbBytesPerPixel) {
            BYTE red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
    }
}

LONG PelsPerMeter(const TW_FIX32& dpi)
{
    // TW_FIX32 holds the fraction in 65536ths, so Whole 1 with Frac 32768 is 1.5. A resolution of
    // 300 gives 300 / 0.0254 = 11811.02, stored as 11811; zero or less gives 0.
    double perInch = dpi.Whole + dpi.Frac / 65536.0;
    return perInch > 0 ? static_cast<LONG>(perInch / metresPerInch + 0.5) : 0;
}

// Prepares the page that PlaceStrip fills. Size, depth and resolution are stored before the format
// is checked, so after a false return the image is only partly set, without palette or rows.
bool DescribeStripImage(const TW_IMAGEINFO& info, bool vanilla, StripImage* image)
{
    image->xPelsPerMeter = PelsPerMeter(info.XResolution);
    image->yPelsPerMeter = PelsPerMeter(info.YResolution);
    image->width = info.ImageWidth;
    image->height = info.ImageLength > 0 ? info.ImageLength : 0;   // unknown: grows
    image->bitsPerPixel = static_cast<WORD>(info.BitsPerPixel);
    bool gray = (info.PixelType == TWPT_BW || info.PixelType == TWPT_GRAY) &&
                (info.BitsPerPixel == 1 || info.BitsPerPixel == 4 || info.BitsPerPixel == 8);
    bool rgb = info.PixelType == TWPT_RGB && info.BitsPerPixel == rgbBitsPerPixel;
    if (info.ImageWidth <= 0 || (!gray && !rgb)) {
        SayError("memory transfer of pixel type " + std::to_string(info.PixelType) + " at " +
                    std::to_string(info.BitsPerPixel) + " bits and width " +
                    std::to_string(info.ImageWidth) + " is not supported");
        return false;
    }
    if (gray)
        image->palette = GrayPalette(image->bitsPerPixel, vanilla);
    // With an unknown height this allocates nothing, and PlaceStrip enlarges the rows as strips
    // arrive. The zero fill also covers the padding and any row that no strip brings.
    image->rows.assign(static_cast<size_t>(DibRowBytes(image->width, image->bitsPerPixel)) *
                           static_cast<size_t>(image->height), 0);
    return true;
}

// Places one strip's rows; false (reported) when the strip does not fit.
bool PlaceStrip(const TW_IMAGEMEMXFER& strip, const BYTE* buffer, bool heightKnown,
                StripImage* image)
{
    DWORD rowBytes = DibRowBytes(image->width, image->bitsPerPixel);
    // The bytes of a row that carry pixels, rounded up to whole bytes and without padding: 10
    // pixels at 1 bit need (10 + 7) / 8 = 2.
    DWORD usedBytes = (static_cast<DWORD>(image->width) * image->bitsPerPixel + 7) / 8;
    // The caller prefills both fields with don't-care values, so a source that leaves either one
    // unset is turned away here too.
    if (strip.Compression != TWCP_NONE || strip.XOffset != 0) {
        SayError("the source sent a compressed or tiled strip, which is not supported");
        return false;
    }
    // An empty strip is accepted before its row size and offset are looked at; the caller counts
    // such strips.
    if (strip.Rows == 0)
        return true;
    // The source may pad its rows, so more bytes than needed are fine but fewer are not. The
    // product is taken in 64 bits so that it cannot wrap and slip under the buffer length.
    if (strip.BytesPerRow < usedBytes ||
        static_cast<unsigned long long>(strip.BytesPerRow) * strip.Rows > strip.Memory.Length) {
        SayError("a strip's rows do not match the page's width or the buffer");
        return false;
    }
    unsigned long long end = static_cast<unsigned long long>(strip.YOffset) + strip.Rows;
    if (end > static_cast<unsigned long long>(image->height)) {
        // With a known height of 100, a strip of 8 rows at offset 96 would end at 104 and is
        // refused. With an unknown height the page grows to 104 rows instead.
        if (heightKnown) {
            SayError("a strip reaches below the page's last row");
            return false;
        }
        image->height = static_cast<LONG>(end);
        image->rows.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(end), 0);
    }
    // The source's row size and the page's can differ, so rows are copied one by one, each side
    // with its own step. Only the pixel bytes are taken, which leaves the page's padding at zero.
    for (TW_UINT32 row = 0; row < strip.Rows; ++row)
        memcpy(&image->rows[static_cast<size_t>(strip.YOffset + row) * rowBytes],
               buffer + static_cast<size_t>(row) * strip.BytesPerRow, usedBytes);
    return true;
}

// The current value of a capability that answers a one-value or an
// enumeration; false when the source does not answer.
bool ReadCurrentUint16(TW_UINT16 cap, TW_UINT16* value)
{
    // The container type is left open, so the source chooses it. Items are read as 16-bit values,
    // so ask only for capabilities of that width.
    TW_CAPABILITY capability = {cap, TWON_DONTCARE16, nullptr};
    if (CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability) != TWRC_SUCCESS) {
        ReadConditionCode(true);   // read, so it does not linger for a later report
        return false;
    }
    bool found = false;
    void* container = GlobalLock(capability.hContainer);
    if (container != nullptr && capability.ConType == TWON_ONEVALUE) {
        *value = static_cast<TW_UINT16>(static_cast<TW_ONEVALUE*>(container)->Item);
        found = true;
    } else if (container != nullptr && capability.ConType == TWON_ENUMERATION) {
        TW_ENUMERATION* enumeration = static_cast<TW_ENUMERATION*>(container);
        // The index comes from the source and is checked against the item count before it is used
        // as an offset into the list.
        if (enumeration->CurrentIndex < enumeration->NumItems) {
            memcpy(value, enumeration->ItemList + enumeration->CurrentIndex * sizeof(TW_UINT16),
                   sizeof(TW_UINT16));
            found = true;
        }
    }
    // After a successful call the container is the application's to free, whatever its type, so
    // the release stands outside the branches above.
    if (container != nullptr)
        GlobalUnlock(capability.hContainer);
    if (capability.hContainer != nullptr)
        GlobalFree(capability.hContainer);
    return found;
}

} // namespace

PageReceipt ReceiveNativePage(const std::string& path)
{
    TW_UINT32 handle = 0;
    TW_UINT16 result = CallSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
    // Restarts the watchdog's limit as soon as the call returns, whatever its result, so that
    // writing the file does not run on time already used up.
    NoteProgress();
    if (result == TWRC_CANCEL)
        return {PageOutcome::Cancelled, 0};
    // A native transfer brings the whole image in one call, so TWRC_XFERDONE is the only result
    // that leaves a handle to work with.
    if (result != TWRC_XFERDONE) {
        ReportFailure("the native transfer (DAT_IMAGENATIVEXFER / MSG_GET)", result, true);
        return {PageOutcome::Failed, 0};
    }
    // The handle arrives as a 32-bit number and is widened to pointer size before it becomes an
    // HGLOBAL.
    HGLOBAL dib = reinterpret_cast<HGLOBAL>(static_cast<UINT_PTR>(handle));
    const BYTE* bits = static_cast<const BYTE*>(GlobalLock(dib));
    if (bits == nullptr) {
        SayError("the native transfer handed over a handle that cannot be locked");
        GlobalFree(dib);
        return {PageOutcome::Failed, 0};
    }
    DWORD pixelBytes = 0;
    std::string error;
    bool written = WritePackedDibFile(path, bits, GlobalSize(dib), &pixelBytes, &error);
    // The DIB must stay locked until the file is written. It is released before the result is
    // looked at, so a failed write frees it as well.
    GlobalUnlock(dib);
    GlobalFree(dib);
    if (!written) {
        SayError(error);
        return {PageOutcome::Failed, 0};
    }
    return {PageOutcome::Saved, pixelBytes};
}

// Each pass of the loop fetches one strip and places it in the page; TWRC_XFERDONE ends the loop,
// and the strip that comes with it is still placed. The file is written only after that, so a
// transfer cancelled or failed midway writes nothing to the path.
PageReceipt ReceiveMemoryPage(const TW_IMAGEINFO& info, const MemoryTransferSetup& setup,
                              const std::string& path, const std::string& progressLabel)
{
    StripImage image;
    if (!DescribeStripImage(info, setup.vanilla, &image))
        return {PageOutcome::Failed, 0};
    // Must be taken before the loop: PlaceStrip raises image.height as it goes, after which an
    // unknown height would look known.
    bool heightKnown = image.height > 0;
    bool showProgress = ProgressOnTerminal() && heightKnown;
    std::vector<BYTE> buffer(setup.bufferSize);
    DWORD received = 0;
    int stalledStrips = 0;
    TW_UINT16 result = TWRC_SUCCESS;
    while (result == TWRC_SUCCESS) {
        // Set up afresh on each pass, because the source overwrites the fields with its answer.
        // The buffer stays ours and is reused for every strip.
        TW_IMAGEMEMXFER strip = {};
        strip.Compression = TWON_DONTCARE16;
        strip.BytesPerRow = strip.Columns = strip.Rows = dontCare32;
        strip.XOffset = strip.YOffset = strip.BytesWritten = dontCare32;
        strip.Memory = {TWMF_APPOWNS | TWMF_POINTER, setup.bufferSize, buffer.data()};
        result = CallSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
        NoteProgress();
        if (result == TWRC_CANCEL)
            return {PageOutcome::Cancelled, received};
        if (result != TWRC_SUCCESS && result != TWRC_XFERDONE) {
            ReportFailure("the memory transfer (DAT_IMAGEMEMXFER / MSG_GET)", result, true);
            return {PageOutcome::Failed, received};
        }
        if (!PlaceStrip(strip, buffer.data(), heightKnown, &image))
            return {PageOutcome::Failed, received};
        received += strip.BytesWritten;
        // A source that keeps answering success without rows would hold this loop forever, and the
        // watchdog would not step in because NoteProgress runs on each pass. One strip with rows
        // sets the count back to 0, and an empty strip that ends the transfer is no stall.
        stalledStrips = strip.Rows == 0 ? stalledStrips + 1 : 0;
        if (stalledStrips >= stalledStripLimit && result == TWRC_SUCCESS) {
            SayError("the source delivers no rows into a buffer of " +
                        std::to_string(setup.bufferSize) + " bytes");
            return {PageOutcome::Failed, received};
        }
        if (showProgress) {
            // Progress is the strip's lower edge against the page height: offset 100 plus 50 rows
            // of 600 shows 25%.
            unsigned long long done = static_cast<unsigned long long>(strip.YOffset) + strip.Rows;
            fprintf(stderr, "\r%s: %3llu%%", progressLabel.c_str(),
                    done * 100 / static_cast<unsigned long long>(image.height));
            fflush(stderr);
        }
    }
    // Blanks out the progress line: the label, two characters for the colon and space, and four
    // for the percentage make its size plus 6.
    if (showProgress)
        fprintf(stderr, "\r%*s\r", static_cast<int>(progressLabel.size()) + 6, "");
    // Done once on the finished page; a second swap would undo the first.
    if (image.bitsPerPixel == rgbBitsPerPixel)
        SwapRedAndBlue(&image);
    std::string error;
    if (!WriteStripImageFile(path, image, &error)) {
        SayError(error);
        return {PageOutcome::Failed, received};
    }
    return {PageOutcome::Saved, received};
}

bool ReadMemoryTransferSetup(MemoryTransferSetup* setup)
{
    TW_SETUPMEMXFER sizes = {};
    TW_UINT16 result = CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &sizes);
    if (result != TWRC_SUCCESS) {
        ReportFailure("asking the memory-transfer buffer sizes (DAT_SETUPMEMXFER / MSG_GET)",
                      result, true);
        return false;
    }
    // The preferred size comes first, then the maximum, then the fixed fallback: preferred 0 with
    // a maximum of 32768 gives 32768. The result is never 0 or the don't-care value.
    setup->bufferSize = sizes.Preferred;
    if (setup->bufferSize == 0 || setup->bufferSize == dontCare32)
        setup->bufferSize = sizes.MaxBufSize;
    if (setup->bufferSize == 0 || setup->bufferSize == dontCare32)
        setup->bufferSize = fallbackBufferSize;
    // A source without ICAP_PIXELFLAVOR sends the standard's default, chocolate.
    TW_UINT16 flavor = TWPF_CHOCOLATE;
    // No answer about the flavour is not a failure: vanilla is then false and the setup still
    // succeeds.
    setup->vanilla = ReadCurrentUint16(ICAP_PIXELFLAVOR, &flavor) && flavor == TWPF_VANILLA;
    return true;
}
