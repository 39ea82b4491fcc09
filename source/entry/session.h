// DG_CONTROL triplets that open, close and describe the source.
#pragma once

#include "core/triplet.h"

extern const char instanceMutexName[];
extern const char alreadyRunningText[];
extern const char traceFilePath[];

TW_UINT16 IdentityMsg(TripletCall* call);      // DG_CONTROL / DAT_IDENTITY
TW_UINT16 StatusMsg(TripletCall* call);        // DG_CONTROL / DAT_STATUS
TW_UINT16 XferGroupMsg(TripletCall* call);     // DG_CONTROL / DAT_XFERGROUP
TW_UINT16 EntryPointMsg(TripletCall* call);    // DG_CONTROL / DAT_ENTRYPOINT

TW_UINT16 OpenDS(TripletCall* call);
TW_UINT16 CloseDS();
