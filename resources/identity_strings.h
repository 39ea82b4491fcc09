// String resource ids of the source's identity texts.
#pragma once

#define IDS_MANUFACTURER   0
#define IDS_PRODUCT_FAMILY 1
#define IDS_PRODUCT_NAME   2
#define IDS_VERSION_INFO   3
