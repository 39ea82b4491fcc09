// Calls through the source manager's DSM_Entry and the orderly way out.
#include "manager_link.h"

#include <stdio.h>

// Keeps the session's state in one global and sends triplets through the DSM_Entry pointer that
// LoadManager fills in. LoadManager must have succeeded before CallManager or CallSource runs,
// since neither checks the pointer. The open and enabled flags tell DisableSource and
// ShutDownSession what is left to undo, and each is cleared once its step was tried. Failures are
// printed to stderr together with the condition code.
ManagerLink managerLink;

namespace {

const char managerLibraryName[] = "TWAIN_32.DLL";

struct ConditionName {
    TW_UINT16 code;
    const char* name;
};

const ConditionName conditionNames[] = {
    {TWCC_SUCCESS, "TWCC_SUCCESS"},
    {TWCC_BUMMER, "TWCC_BUMMER"},
    {TWCC_LOWMEMORY, "TWCC_LOWMEMORY"},
    {TWCC_NODS, "TWCC_NODS"},
    {TWCC_MAXCONNECTIONS, "TWCC_MAXCONNECTIONS"},
    {TWCC_OPERATIONERROR, "TWCC_OPERATIONERROR"},
    {TWCC_BADCAP, "TWCC_BADCAP"},
    {TWCC_BADPROTOCOL, "TWCC_BADPROTOCOL"},
    {TWCC_BADVALUE, "TWCC_BADVALUE"},
    {TWCC_SEQERROR, "TWCC_SEQERROR"},
    {TWCC_BADDEST, "TWCC_BADDEST"},
    {TWCC_CAPUNSUPPORTED, "TWCC_CAPUNSUPPORTED"},
    {TWCC_CAPBADOPERATION, "TWCC_CAPBADOPERATION"},
    {TWCC_CAPSEQERROR, "TWCC_CAPSEQERROR"},
};

} // namespace

const char* ConditionText(TW_UINT16 code)
{
    for (const ConditionName& entry : conditionNames) {
        if (entry.code == code)
            return entry.name;
    }
    // Codes outside the table share this text; ReportFailureCode prints the number beside it, so
    // they can still be told apart.
    return "unknown condition";
}

bool LoadManager(std::string* error)
{
    managerLink.library = LoadLibraryA(managerLibraryName);
    if (managerLink.library == nullptr) {
        *error = std::string("cannot load the source manager ") + managerLibraryName;
        return false;
    }
    managerLink.entry = reinterpret_cast<DSMENTRYPROC>(
        reinterpret_cast<void*>(GetProcAddress(managerLink.library, "DSM_Entry")));
    if (managerLink.entry == nullptr) {
        *error = std::string(managerLibraryName) + " exports no DSM_Entry";
        // Releases the library again, so that a failed load leaves both pointers null.
        UnloadManager();
        return false;
    }
    return true;
}

// May be called again after the library is gone, since the pointers are reset. No triplet may be
// sent after it until LoadManager succeeds once more.
void UnloadManager()
{
    if (managerLink.library != nullptr)
        FreeLibrary(managerLink.library);
    managerLink.library = nullptr;
    managerLink.entry = nullptr;
}

TW_UINT16 CallManager(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data)
{
    return managerLink.entry(&managerLink.app, nullptr, DG, DAT, MSG, data);
}

TW_UINT16 CallSource(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data)
{
    return managerLink.entry(&managerLink.app, &managerLink.source, DG, DAT, MSG, data);
}

TW_UINT16 ReadConditionCode(bool fromSource)
{
    TW_STATUS status = {};
    TW_UINT16 result = fromSource ? CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status)
                                  : CallManager(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    // After a failed query the status still holds its initial zero, which would read as
    // TWCC_SUCCESS; the separate value keeps the two apart.
    return result == TWRC_SUCCESS ? status.ConditionCode : NoConditionCode;
}

void ReportFailure(const char* what, TW_UINT16 returnCode, bool toSource)
{
    // Sends a status triplet of its own, so call it directly after the failed one, before another
    // call replaces the condition.
    ReportFailureCode(what, returnCode, ReadConditionCode(toSource));
}

void SayError(const std::string& text)
{
    // Flushing stdout first keeps the message behind earlier output when both streams go to the
    // same place.
    fflush(stdout);
    fprintf(stderr, "twacquire: %s\n", text.c_str());
    fflush(stderr);
}

void ReportFailureCode(const char* what, TW_UINT16 returnCode, TW_UINT16 conditionCode)
{
    fflush(stdout);
    if (conditionCode != NoConditionCode)
        fprintf(stderr, "twacquire: %s failed (return code %u, condition code %u %s)\n", what,
                returnCode, conditionCode, ConditionText(conditionCode));
    else
        fprintf(stderr, "twacquire: %s failed (return code %u, no status available)\n", what,
                returnCode);
    fflush(stderr);
}

bool DisableSource()
{
    if (!managerLink.sourceEnabled)
        return true;
    TW_USERINTERFACE ui = {};
    ui.hParent = managerLink.parentWindow;
    TW_UINT16 result = CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    if (result != TWRC_SUCCESS)
        ReportFailure("disabling the source (DAT_USERINTERFACE / MSG_DISABLEDS)", result, true);
    // Cleared even when the source refused, so that ShutDownSession after a failed DisableSource
    // does not ask and report a second time.
    managerLink.sourceEnabled = false;
    return result == TWRC_SUCCESS;
}

bool ShutDownSession()
{
    // A failed step lowers the result but does not stop the later ones, so the manager is still
    // closed after the source refuses.
    bool clean = DisableSource();
    if (managerLink.sourceOpen) {
        // Closing a source is a request to the manager, with the source's identity as data, so the
        // condition code is read from the manager too.
        TW_UINT16 result = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &managerLink.source);
        if (result != TWRC_SUCCESS)
            ReportFailure("closing the source (DAT_IDENTITY / MSG_CLOSEDS)", result, false);
        clean = clean && result == TWRC_SUCCESS;
        managerLink.sourceOpen = false;
    }
    if (managerLink.managerOpen) {
        TW_UINT16 result = CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &managerLink.parentWindow);
        if (result != TWRC_SUCCESS)
            ReportFailure("closing the source manager (DAT_PARENT / MSG_CLOSEDSM)", result, false);
        clean = clean && result == TWRC_SUCCESS;
        managerLink.managerOpen = false;
    }
    // The library goes last, because the closing calls above run through its entry point.
    UnloadManager();
    return clean;
}
