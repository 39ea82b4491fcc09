/*
 * Times a triplet's handler and logs one line about the call. The old state and the capability
 * number are taken before the handler runs, the new state and condition code from sourceContext
 * afterwards. The handler's result goes back unchanged.
 */
#include "entry/triplet_trace.h"

#include "core/source_context.h"
#include "core/trace.h"
#include "core/trace_names.h"

namespace {

const TW_INT32 stateScale = 100;          // state holds the TWAIN state times 100
const LONGLONG microsecondsPerSecond = 1000000;
const LONGLONG microsecondsPerMillisecond = 1000;

LONGLONG Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Multiplies before dividing, so fractions of a second survive: 25000 ticks at 10000000 per second
// give 2500, traced as 2.500 ms.
LONGLONG MicrosecondsSince(LONGLONG start)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (Now() - start) * microsecondsPerSecond / frequency.QuadPart;
}

// DAT_CAPABILITY is traced with the capability it is about.
TW_UINT16 CapabilityOf(const TripletCall* call, bool* known)
{
    *known = call->DAT == DAT_CAPABILITY && call->data != nullptr;
    // A 0 here means nothing by itself; the caller goes by the known flag.
    return *known ? static_cast<const TW_CAPABILITY*>(call->data)->Cap : 0;
}

} // namespace

TW_UINT16 TraceTriplet(TripletCall* call, TripletHandler answer)
{
    TW_INT32 stateBefore = sourceContext.state;
    bool hasCapability = false;
    TW_UINT16 capability = CapabilityOf(call, &hasCapability);
    LONGLONG start = Now();

    TW_UINT16 result = answer(call);

    LONGLONG elapsed = MicrosecondsSince(start);
    // One buffer per name, as a single TraceLog call uses them all. After a successful DAT_STATUS
    // the condition code shown is TWCC_SUCCESS, since StatusMsg has just reset it.
    HexText group, type, message, cap, code, condition;
    // Nothing of the call is read after it: its data may be gone.
    TraceLog("%s %s %s%s%s state %ld -> %ld %s %s %lu.%03lu ms",
             NameOf(dataGroupNames, call->DG, &group),
             NameOf(dataTypeNames, call->DAT, &type),
             NameOf(messageNames, call->MSG, &message),
             hasCapability ? " " : "",
             hasCapability ? NameOf(capabilityNames, capability, &cap) : "",
             stateBefore / stateScale, sourceContext.state / stateScale,
             NameOf(returnCodeNames, result, &code),
             NameOf(conditionCodeNames, sourceContext.conditionCode, &condition),
             static_cast<unsigned long>(elapsed / microsecondsPerMillisecond),
             static_cast<unsigned long>(elapsed % microsecondsPerMillisecond));
    return result;
}
