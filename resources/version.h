// The source's version: the number in its identity's Version.Info text and
// the installer package's version (CMake reads this line for the package).
#pragma once

#define QL_VERSION "2.000"
