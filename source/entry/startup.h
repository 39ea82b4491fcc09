// Start-up work kept out of DllMain, where the loader lock is held: the
// scanner list, the settings folders and the identity.
#pragma once

// Runs once per load, on the first DS_Entry call and before it is handled,
// so the source manager's first DAT_IDENTITY / MSG_GET sees the identity.
void CompleteStartup();
