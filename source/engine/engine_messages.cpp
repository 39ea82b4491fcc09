#include "engine/engine_messages.h"

#include "core/source_context.h"

LRESULT SendToEngine(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND engine = sourceContext.engineWindow;
    if (engine == nullptr || !IsWindow(engine))
        return 0;
    return SendMessageA(engine, message, wParam, lParam);
}
