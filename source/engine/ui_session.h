// DAT_USERINTERFACE: enabling the source starts the UI engine and its scan
// dialog; disabling it ends them again.
#pragma once

#include "core/triplet.h"

extern const char messageWindowClassName[];
extern const char engineLibraryPath[];   // below the Windows directory

TW_UINT16 UserInterfaceMsg(TripletCall* call);   // DG_CONTROL / DAT_USERINTERFACE

TW_UINT16 EnableDS(const TW_USERINTERFACE* userInterface);
TW_UINT16 DisableDS();

bool RegisterMessageWindowClass();
bool CreateMessageWindow();

// Ends an engine session left running (states 500 to 700) as a disable
// would, without asking the application to close the source; state 400.
void EndEngineSession();

// Closes the page event of the job record; also when the library unloads.
void CloseJobRecord();
