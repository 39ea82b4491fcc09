// The command line of twacquire: what to scan, how, and where to.
#pragma once

#include <string>
#include <vector>

#include "core/twain.h"

// Exit codes, so scripts and tests can tell the outcomes apart.
const int ExitJobCompleted = 0;
const int ExitFailure = 1;        // a TWAIN operation or a file failed
const int ExitUsage = 2;          // the command line was wrong
const int ExitTimedOut = 3;       // no page within the time limit
const int ExitClosedBySource = 4; // the source asked to be closed before the job ended

enum class TransferMode { Native, Memory };

// One --set NAME=VALUE, resolved to the value the source is sent.
struct CapabilitySetting {
    std::string text;      // as given, for messages
    TW_UINT16 cap;
    TW_UINT16 itemType;
    TW_UINT32 item;        // the TW_ONEVALUE item, packed as TWAIN packs it
    bool implied;          // not given but following from --xfer: a source
                           // without the capability is no failure
};

// One --report NAME: a capability whose MSG_GET answer is shown for each page.
struct ReportedCapability {
    std::string name;
    TW_UINT16 cap;
};

struct AcquireOptions {
    bool listOnly = false;
    bool showUI = false;
    std::string sourceName;                 // empty: the first source
    std::vector<CapabilitySetting> settings; // in the order given
    TransferMode mode = TransferMode::Native;
    std::string outFolder = ".";
    unsigned timeoutSeconds = 60;
    unsigned jobs = 1;                      // jobs scanned in one open session
    std::vector<ReportedCapability> reports; // in the order given
};

// Fills options from argv; on a mistake returns false with a message.
bool ParseOptions(int argc, char** argv, AcquireOptions* options, std::string* error);

const char* UsageText();
const char* TransferModeName(TransferMode mode);
