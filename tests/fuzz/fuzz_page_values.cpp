// A page's values from its headers on any file, as at every page's arrival:
// a file taken gives a size and resolutions GDI+ could give, a pixel type
// of the table, and they are recorded without harm.
#include <stdlib.h>

#include "caps/image_values.h"
#include "core/source_context.h"
#include "fuzz_support.h"
#include "pages/page_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = WorkFolder() + "/1";
    if (!WriteFile(path, data, size))
        abort();
    PageImageValues values = {};
    if (!ReadPageValuesFromHeaders(path.c_str(), &values))
        return 0;
    FUZZ_CHECK(values.width > 0 && values.length > 0);
    FUZZ_CHECK(values.xResolution > 0.0f && values.yResolution > 0.0f);
    FUZZ_CHECK(!values.pixelTypeKnown || values.pixelType == TWPT_BW ||
               values.pixelType == TWPT_GRAY || values.pixelType == TWPT_RGB);
    RecordPageImageValues(values);
    FUZZ_CHECK(sourceContext.imageWidth == values.width);
    FUZZ_CHECK(sourceContext.imageLength == values.length);
    return 0;
}
