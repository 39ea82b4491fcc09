// The TIFF-to-JFIF rewrite on any input: a result code of its table, the
// input untouched, an output only on success and then exactly the JFIF
// start and the wrapped data; an output that cannot be written (a full
// disk, /dev/full) gives 2 and is not left behind.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "pages/tiff_jfif.h"

namespace {

const size_t jfifStartSize = 20;
const uint8_t jfifMarkers[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
                               0x01, 0x02, 0x01};
const size_t unwritableEvery = 7;   // inputs whose size is a multiple go to a full disk

uint32_t LittleEndian(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t i = count; i > 0; --i)
        value = (value << 8) | bytes[i - 1];
    return value;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    int c;
    while ((c = fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

// The data the rewrite must copy after its start (layout A from the end of
// the IFD to the end of the file, layout B from the header to the IFD less
// the data's own start of image).
bool ExpectedData(const uint8_t* data, size_t size, std::vector<uint8_t>* expected)
{
    if (size < 8)
        return false;
    uint32_t ifd = LittleEndian(data + 4, 4);
    size_t start, end;
    if (ifd == 8) {
        if (size < 10)
            return false;
        start = 14 + 12 * static_cast<size_t>(LittleEndian(data + 8, 2));
        end = size;
    } else {
        if (ifd < 8 || ifd > size)
            return false;
        start = ifd - 8 < 2 ? ifd : 10;
        end = ifd;
    }
    if (start > end)
        return false;
    expected->assign(data + start, data + end);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = WorkFolder() + "/7";
    static const std::string output = WorkFolder() + "/7_7";
    if (!WriteFile(input, data, size))
        abort();
    remove(output.c_str());
    bool unwritable = size % unwritableEvery == 0;
    if (unwritable && symlink("/dev/full", output.c_str()) != 0)
        abort();

    int result = RewriteTiffJpegAsJfif(input.c_str(), output.c_str());

    FUZZ_CHECK(result >= TiffJfifWritten && result <= TiffJfifInputEnded);
    std::vector<uint8_t> after = ReadAll(input);
    FUZZ_CHECK(after.size() == size && (size == 0 || memcmp(after.data(), data, size) == 0));
    if (unwritable) {
        FUZZ_CHECK(result != TiffJfifWritten);
        // Made and not written whole: removed. Refused before: untouched.
        FUZZ_CHECK(FileExists(output) == (result != TiffJfifOutputUncreated));
        remove(output.c_str());
        return 0;
    }
    if (result != TiffJfifWritten) {
        FUZZ_CHECK(!FileExists(output));
        return 0;
    }
    std::vector<uint8_t> written = ReadAll(output);
    FUZZ_CHECK(written.size() >= jfifStartSize);
    FUZZ_CHECK(memcmp(written.data(), jfifMarkers, sizeof(jfifMarkers)) == 0);
    std::vector<uint8_t> expected;
    FUZZ_CHECK(ExpectedData(data, size, &expected));
    FUZZ_CHECK(std::vector<uint8_t>(written.begin() + jfifStartSize, written.end()) == expected);
    return 0;
}
