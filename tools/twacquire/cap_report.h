// --report CAP: the source's MSG_GET answer for a capability, as one line
// of text, read only within the container's block.
#pragma once

#include <string>

#include "core/twain.h"

// Text of a TW_FIX32: the whole number alone when there is no fraction,
// otherwise five decimals, enough to show any fraction at all.
std::string Fix32Text(const TW_FIX32& value);

// DG_CONTROL / DAT_CAPABILITY / MSG_GET for cap: "enumeration of 4 (...),
// current index 1 (300), default index 1 (300)" and the like; an index
// past the list shows as such. The container is freed.
std::string ReportCapability(TW_UINT16 cap);
