// One run of twacquire: open the manager, list or open a source, scan its
// jobs, close everything again. Returns the process exit code.
#pragma once

#include "options.h"

int RunAcquire(const AcquireOptions& options);
