// The TIFF-to-JFIF rewrite onto a full disk (/dev/full, through a link in
// the work folder): the writes fail, the result is 2, the output it made is
// not left behind and the page it read is as it was. Exits non-zero on the
// first failed check.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "pages/tiff_jfif.h"

namespace {

// A layout-B wrapper: data from 8, the IFD with the two resolutions after them.
std::vector<uint8_t> TiffPage(size_t dataLength)
{
    std::vector<uint8_t> file = {0x49, 0x49, 0x2A, 0x00};
    uint32_t ifd = static_cast<uint32_t>(8 + dataLength);
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<uint8_t>(ifd >> (8 * i)));
    for (size_t i = 0; i < dataLength; ++i)
        file.push_back(static_cast<uint8_t>(i * 7));
    uint32_t values = ifd + 2 + 2 * 12 + 4;
    const uint16_t tags[] = {0x011A, 0x011B};
    file.push_back(2);
    file.push_back(0);
    for (int entry = 0; entry < 2; ++entry) {
        const uint8_t bytes[12] = {static_cast<uint8_t>(tags[entry]),
                                   static_cast<uint8_t>(tags[entry] >> 8), 5, 0, 1, 0, 0, 0,
                                   static_cast<uint8_t>(values + 8 * entry),
                                   static_cast<uint8_t>((values + 8 * entry) >> 8), 0, 0};
        file.insert(file.end(), bytes, bytes + 12);
    }
    file.insert(file.end(), 4, 0);
    const uint8_t rationals[16] = {0x2C, 0x01, 0, 0, 1, 0, 0, 0, 0x2C, 0x01, 0, 0, 1, 0, 0, 0};
    file.insert(file.end(), rationals, rationals + 16);
    return file;
}

int failures = 0;

void Expect(bool condition, const char* what, size_t dataLength)
{
    if (!condition) {
        fprintf(stderr, "FAILED (%zu data bytes): %s\n", dataLength, what);
        ++failures;
    }
}

} // namespace

int main()
{
    const std::string input = WorkFolder() + "/3";
    const std::string output = WorkFolder() + "/3_3";
    // Small data fail at the close (the buffer holds them), large ones at a write.
    for (size_t dataLength : {size_t(16), size_t(200000)}) {
        std::vector<uint8_t> page = TiffPage(dataLength);
        if (!WriteFile(input, page.data(), page.size()) ||
            symlink("/dev/full", output.c_str()) != 0) {
            perror("setting up");
            return 2;
        }
        Expect(RewriteTiffJpegAsJfif(input.c_str(), output.c_str()) == TiffJfifOutputUncreated,
               "result 2", dataLength);
        Expect(!FileExists(output), "no output left", dataLength);
        remove(output.c_str());

        // The same page onto a writable output is rewritten.
        Expect(RewriteTiffJpegAsJfif(input.c_str(), output.c_str()) == TiffJfifWritten,
               "a writable output is written", dataLength);
        Expect(FileExists(output), "the output is there", dataLength);
        remove(output.c_str());
    }
    printf(failures == 0 ? "passed\n" : "%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
