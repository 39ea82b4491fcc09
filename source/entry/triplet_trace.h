// The trace line of one triplet: answered by the given handler, with the
// state before and after, the result, the condition code and the time.
#pragma once

#include "core/triplet.h"

TW_UINT16 TraceTriplet(TripletCall* call, TripletHandler answer);
