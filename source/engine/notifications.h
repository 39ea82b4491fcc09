// Tells the application, through the source manager, that a page is ready
// or that the source wants to be closed.
#pragma once

void NotifyXferReady();
void NotifyCloseDSReq();
