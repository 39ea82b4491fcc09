/*
 * Sends messages to the engine's dialog and traces the traffic in both directions, looking up
 * message names in one private table.
 */
#include "engine/engine_messages.h"

#include "core/source_context.h"
#include "core/trace.h"
#include "core/trace_names.h"

namespace {

// The window messages of the engine contract, for the trace.
const TraceName engineMessageNames[] = {
    TRACE_NAME(PageArrivedMessage),
    TRACE_NAME(EngineClosedMessage),
    TRACE_NAME(NextPageRequest),
    TRACE_NAME(JobDoneMessage),
    TRACE_NAME(XferFailedMessage),
    TRACE_NAME(WM_COMMAND),
    {0, nullptr},
};

} // namespace

void TraceEngineMessage(const char* direction, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Must outlive the TraceLog call: for a message without a name, NameOf returns the text
    // written in here.
    HexText spare;
    TraceLog("%s %s wParam %u lParam %ld", direction,
             NameOf(engineMessageNames, message, &spare), static_cast<unsigned>(wParam),
             static_cast<long>(lParam));
}

LRESULT SendToEngine(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND engine = sourceContext.engineWindow;
    // The engine may have destroyed its dialog while the handle is still stored.
    if (engine == nullptr || !IsWindow(engine)) {
        TraceEngineMessage("to the engine (no engine dialog, not sent):", message, wParam,
                           lParam);
        return 0;
    }
    TraceEngineMessage("to the engine:", message, wParam, lParam);
    // Returns once the dialog has handled the message, which StopEngine relies on before unloading
    // the engine.
    return SendMessageA(engine, message, wParam, lParam);
}
