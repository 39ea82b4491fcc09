// Command-line parsing for twacquire, with the table of capabilities that
// --set knows by name.
#include "options.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Turns the command line into AcquireOptions. ParseOptions walks the arguments once and gives each
// --set to ParseSetting, which finds the capability by name and lets ParseItem pack the value for
// its item type. The small parsers only return false on bad input; their callers word the message.
// After the last argument SettleTransferMode reconciles --xfer with --set ICAP_XFERMECH, so the
// order of these two does not matter. The lookups are driven by tables, and a new capability, word
// or mode starts with a row there.
struct CapabilityName {
    const char* name;
    TW_UINT16 cap;
    TW_UINT16 itemType;
};

// Capabilities an application commonly sets, with their TWAIN item types.
const CapabilityName capabilityNames[] = {
    {"CAP_XFERCOUNT", CAP_XFERCOUNT, TWTY_INT16},
    {"CAP_INDICATORS", CAP_INDICATORS, TWTY_BOOL},
    {"CAP_FEEDERENABLED", CAP_FEEDERENABLED, TWTY_BOOL},
    {"CAP_AUTOSCAN", CAP_AUTOSCAN, TWTY_BOOL},
    {"ICAP_XFERMECH", ICAP_XFERMECH, TWTY_UINT16},
    {"ICAP_PIXELTYPE", ICAP_PIXELTYPE, TWTY_UINT16},
    {"ICAP_BITDEPTH", ICAP_BITDEPTH, TWTY_UINT16},
    {"ICAP_PIXELFLAVOR", ICAP_PIXELFLAVOR, TWTY_UINT16},
    {"ICAP_UNITS", ICAP_UNITS, TWTY_UINT16},
    {"ICAP_COMPRESSION", ICAP_COMPRESSION, TWTY_UINT16},
    {"ICAP_ORIENTATION", ICAP_ORIENTATION, TWTY_UINT16},
    {"ICAP_SUPPORTEDSIZES", ICAP_SUPPORTEDSIZES, TWTY_UINT16},
    {"ICAP_BITDEPTHREDUCTION", ICAP_BITDEPTHREDUCTION, TWTY_UINT16},
    {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, TWTY_UINT16},
    {"ICAP_XRESOLUTION", ICAP_XRESOLUTION, TWTY_FIX32},
    {"ICAP_YRESOLUTION", ICAP_YRESOLUTION, TWTY_FIX32},
    {"ICAP_XSCALING", ICAP_XSCALING, TWTY_FIX32},
    {"ICAP_YSCALING", ICAP_YSCALING, TWTY_FIX32},
    {"ICAP_BRIGHTNESS", ICAP_BRIGHTNESS, TWTY_FIX32},
    {"ICAP_CONTRAST", ICAP_CONTRAST, TWTY_FIX32},
    {"ICAP_THRESHOLD", ICAP_THRESHOLD, TWTY_FIX32},
    {"ICAP_HIGHLIGHT", ICAP_HIGHLIGHT, TWTY_FIX32},
    {"ICAP_SHADOW", ICAP_SHADOW, TWTY_FIX32},
    {"ICAP_AUTOBRIGHT", ICAP_AUTOBRIGHT, TWTY_BOOL},
    {"ICAP_UNDEFINEDIMAGESIZE", ICAP_UNDEFINEDIMAGESIZE, TWTY_BOOL},
};

// A word counts only for the capability in its row: "native" suits ICAP_XFERMECH, while for
// ICAP_PIXELTYPE it matches nothing and then fails as a number.
struct ValueName {
    TW_UINT16 cap;   // 0: any capability of item type TWTY_BOOL
    const char* name;
    TW_UINT32 value;
};

// Words accepted in place of numbers.
const ValueName valueNames[] = {
    {ICAP_XFERMECH, "native", TWSX_NATIVE},
    {ICAP_XFERMECH, "file", TWSX_FILE},
    {ICAP_XFERMECH, "memory", TWSX_MEMORY},
    {ICAP_PIXELTYPE, "bw", TWPT_BW},
    {ICAP_PIXELTYPE, "gray", TWPT_GRAY},
    {ICAP_PIXELTYPE, "grey", TWPT_GRAY},
    {ICAP_PIXELTYPE, "rgb", TWPT_RGB},
    {ICAP_PIXELTYPE, "palette", TWPT_PALETTE},
    {ICAP_PIXELFLAVOR, "chocolate", TWPF_CHOCOLATE},
    {ICAP_PIXELFLAVOR, "vanilla", TWPF_VANILLA},
    {ICAP_UNITS, "inches", TWUN_INCHES},
    {ICAP_COMPRESSION, "none", TWCP_NONE},
    {ICAP_ORIENTATION, "rot0", TWOR_ROT0},
    {ICAP_ORIENTATION, "rot90", TWOR_ROT90},
    {ICAP_ORIENTATION, "rot180", TWOR_ROT180},
    {ICAP_ORIENTATION, "rot270", TWOR_ROT270},
    {0, "true", 1},
    {0, "false", 0},
};

// Ties the word for --xfer to the mode and to the ICAP_XFERMECH value, so that both ways of
// choosing lead to the same row and can be compared by address.
struct ModeName {
    const char* name;
    TransferMode mode;
    TW_UINT16 xferMech;
};

// The first row is the default when neither option names a mechanism. File transfer has no row,
// which is how SettleTransferMode comes to refuse it.
const ModeName modeNames[] = {
    {"native", TransferMode::Native, TWSX_NATIVE},
    {"memory", TransferMode::Memory, TWSX_MEMORY},
};

// One day, 86400 seconds; even counted in milliseconds this fits in 32 bits.
const unsigned maxTimeoutSeconds = 24 * 60 * 60;
const long maxJobs = 100;

const CapabilityName* FindCapability(const std::string& name)
{
    for (const CapabilityName& entry : capabilityNames) {
        // Case is ignored, so icap_units finds ICAP_UNITS. The result points into the static table
        // and stays valid for the whole run.
        if (_stricmp(entry.name, name.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

bool FindValueName(const CapabilityName& capability, const std::string& text, TW_UINT32* value)
{
    for (const ValueName& entry : valueNames) {
        // Rows with cap 0 serve every boolean capability, so "true" works for CAP_INDICATORS but
        // not for ICAP_UNITS.
        bool applies = entry.cap == capability.cap ||
                       (entry.cap == 0 && capability.itemType == TWTY_BOOL);
        if (applies && _stricmp(entry.name, text.c_str()) == 0) {
            *value = entry.value;
            return true;
        }
    }
    // Finding no word is not yet a mistake; ParseItem goes on to read the text as a number.
    return false;
}

bool ParseWhole(const std::string& text, long minimum, long maximum, long* value)
{
    // strtol would turn an empty text into 0 with end at the terminator, which the check below
    // could not tell from a real 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    // Parsing must reach the end of the text, so "12x" is refused. A number too large for long
    // comes back as LONG_MAX or LONG_MIN, which the limits passed by the callers exclude.
    long parsed = strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    *value = parsed;
    return true;
}

// A TW_FIX32 travels in a TW_ONEVALUE's 32-bit item as Whole then Frac.
bool ParseFix32(const std::string& text, TW_UINT32* item)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double parsed = strtod(text.c_str(), &end);
    // Whole is a signed 16-bit number, hence these limits; the upper one is itself excluded.
    if (*end != '\0' || parsed < -32768.0 || parsed >= 32768.0)
        return false;
    // Counts in steps of 1/65536 and rounds to the nearest, as the cast alone would cut toward
    // zero: 0.1 gives 6553.6, plus 0.5 is 7 tenths short of nothing but 6554.1, stored as 6554.
    TW_INT32 scaled = static_cast<TW_INT32>(parsed * 65536.0 + (parsed < 0 ? -0.5 : 0.5));
    TW_FIX32 fix;
    // The shift rounds down and Frac makes up the difference: -0.5 scales to -32768, which splits
    // into Whole -1 and Frac 32768.
    fix.Whole = static_cast<TW_INT16>(scaled >> 16);
    fix.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    // The structure is copied as it lies in memory, so scaled itself would be wrong here: 300
    // gives an item of 300, with Whole in the low half, not 300 * 65536.
    memcpy(item, &fix, sizeof(fix));
    return true;
}

bool ParseItem(const CapabilityName& capability, const std::string& text, TW_UINT32* item)
{
    // Words are tried first and their table values are taken as they are; the range checks below
    // apply to numbers only.
    if (FindValueName(capability, text, item))
        return true;
    long whole = 0;
    switch (capability.itemType) {
    case TWTY_FIX32:
        return ParseFix32(text, item);
    // The cast to 16 bits leaves the high half of the item zero: CAP_XFERCOUNT=-1 becomes 65535,
    // not 0xFFFFFFFF.
    case TWTY_INT16:
        if (!ParseWhole(text, -32768, 32767, &whole))
            return false;
        *item = static_cast<TW_UINT16>(whole);   // sign kept in the low 16 bits
        return true;
    case TWTY_UINT16:
        if (!ParseWhole(text, 0, 65535, &whole))
            return false;
        *item = static_cast<TW_UINT32>(whole);
        return true;
    // Besides the words true and false, only 0 and 1 are accepted.
    case TWTY_BOOL:
        if (!ParseWhole(text, 0, 1, &whole))
            return false;
        *item = static_cast<TW_UINT32>(whole);
        return true;
    // An item type newly used in capabilityNames needs a case above, or every number given for it
    // is refused.
    default:
        return false;
    }
}

bool ParseSetting(const std::string& text, CapabilitySetting* setting, std::string* error)
{
    // Only the first equals sign divides the text; later ones belong to the value. An empty value
    // passes here and is refused by the number parsers.
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *error = "--set needs NAME=VALUE, got \"" + text + "\"";
        return false;
    }
    std::string name = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    const CapabilityName* capability = FindCapability(name);
    if (capability == nullptr) {
        *error = "unknown capability \"" + name + "\" (see --help for the known ones)";
        return false;
    }
    // The setting is filled in before the value is checked, so after a false return it is
    // incomplete and must be dropped, as ParseOptions does.
    setting->text = text;
    setting->implied = false;
    setting->cap = capability->cap;
    setting->itemType = capability->itemType;
    if (!ParseItem(*capability, value, &setting->item)) {
        *error = "value \"" + value + "\" does not suit " + capability->name;
        return false;
    }
    return true;
}

const ModeName* FindMode(const std::string& name)
{
    for (const ModeName& entry : modeNames) {
        if (_stricmp(entry.name, name.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

const ModeName* FindModeByXferMech(TW_UINT32 xferMech)
{
    for (const ModeName& entry : modeNames) {
        if (entry.xferMech == xferMech)
            return &entry;
    }
    // Mechanisms without a row, such as TWSX_FILE, end here, although --set accepts their words
    // and numbers.
    return nullptr;
}

// --xfer and --set ICAP_XFERMECH must agree; the source is always told the
// mechanism that will be used, before any other setting.
bool SettleTransferMode(const ModeName* chosen, AcquireOptions* options, std::string* error)
{
    for (const CapabilitySetting& setting : options->settings) {
        if (setting.cap != ICAP_XFERMECH)
            continue;
        const ModeName* set = FindModeByXferMech(setting.item);
        if (set == nullptr) {
            *error = "twacquire takes pages by native or memory transfer only (" + setting.text + ")";
            return false;
        }
        // Both pointers lead into modeNames, so comparing addresses compares modes. Naming the
        // same mode in both options is accepted.
        if (chosen != nullptr && chosen != set) {
            *error = std::string("--xfer ") + chosen->name + " contradicts --set " + setting.text;
            return false;
        }
        // The setting stays in the list where it was given, so no implied one is added.
        options->mode = set->mode;
        return true;
    }
    const ModeName* mode = chosen != nullptr ? chosen : &modeNames[0];
    options->mode = mode->mode;
    // The text is built to look like a --set argument, so messages can quote it like the others.
    // The last member marks the setting as implied.
    CapabilitySetting xferMech = {std::string("ICAP_XFERMECH=") + mode->name, ICAP_XFERMECH,
                                  TWTY_UINT16, mode->xferMech, true};
    // Placed at the front, ahead of the settings from the command line, because the list is kept
    // in order.
    options->settings.insert(options->settings.begin(), xferMech);
    return true;
}

} // namespace

bool ParseOptions(int argc, char** argv, AcquireOptions* options, std::string* error)
{
    // Only remembered during the loop, because a --set ICAP_XFERMECH may still follow.
    const ModeName* chosenMode = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // An option that lacks its value matches none of the branches that need one and falls
        // through to the last, whose message adds the hint. A following argument is taken as the
        // value even if it begins with dashes.
        bool hasValue = i + 1 < argc;
        if (argument == "--list") {
            options->listOnly = true;
        } else if (argument == "--show-ui") {
            options->showUI = true;
        } else if (argument == "--source" && hasValue) {
            options->sourceName = argv[++i];
        } else if (argument == "--out" && hasValue) {
            options->outFolder = argv[++i];
        } else if (argument == "--set" && hasValue) {
            CapabilitySetting setting;
            if (!ParseSetting(argv[++i], &setting, error))
                return false;
            // Repeated --set options add up in the order given, whereas for single values such as
            // --out or --jobs the last one wins.
            options->settings.push_back(setting);
        } else if (argument == "--xfer" && hasValue) {
            chosenMode = FindMode(argv[++i]);
            if (chosenMode == nullptr) {
                *error = std::string("--xfer takes native or memory, got \"") + argv[i] + "\"";
                return false;
            }
        } else if (argument == "--jobs" && hasValue) {
            long jobs = 0;
            if (!ParseWhole(argv[++i], 1, maxJobs, &jobs)) {
                *error = "--jobs takes a whole number from 1 to " + std::to_string(maxJobs) +
                         ", got \"" + argv[i] + "\"";
                return false;
            }
            options->jobs = static_cast<unsigned>(jobs);
        } else if (argument == "--report" && hasValue) {
            const CapabilityName* capability = FindCapability(argv[++i]);
            if (capability == nullptr) {
                *error = std::string("unknown capability \"") + argv[i] + "\" for --report";
                return false;
            }
            // Stores the table's spelling instead of the typed one, so icap_units is reported as
            // ICAP_UNITS.
            options->reports.push_back({capability->name, capability->cap});
        } else if (argument == "--timeout" && hasValue) {
            long seconds = 0;
            if (!ParseWhole(argv[++i], 1, maxTimeoutSeconds, &seconds)) {
                *error = std::string("--timeout takes whole seconds from 1, got \"") + argv[i] + "\"";
                return false;
            }
            options->timeoutSeconds = static_cast<unsigned>(seconds);
        } else {
            *error = "unexpected argument \"" + argument + "\"" +
                     (argument.rfind("--", 0) == 0 && !hasValue ? " (missing its value?)" : "");
            return false;
        }
    }
    return SettleTransferMode(chosenMode, options, error);
}

const char* TransferModeName(TransferMode mode)
{
    switch (mode) {
    case TransferMode::Native:
        return "native";
    case TransferMode::Memory:
        return "memory";
    // Covers a number outside the enumeration, so the caller gets a printable text in that case
    // too.
    default:
        return "unknown";
    }
}

// Returns a string literal, which the caller must not free. The defaults, limits and exit codes in
// it are plain text, so a change to AcquireOptions, the Exit constants or the option names has to
// be repeated here.
const char* UsageText()
{
    return "usage: twacquire [--list] [--source NAME] [--set CAP=VALUE]...\n"
           "                 [--xfer native|memory] [--show-ui] [--out DIR] [--timeout SECONDS]\n"
           "                 [--jobs N] [--report CAP]...\n"
           "\n"
           "Scans through the TWAIN source manager TWAIN_32.DLL and writes each page as\n"
           "DIR\\page001.bmp, page002.bmp, ... (DIR defaults to the current folder), numbered\n"
           "on across the jobs of the session.\n"
           "  --list            list the sources and stop\n"
           "  --source NAME     open the source of this product name (default: the first)\n"
           "  --set CAP=VALUE   set a capability before scanning, e.g. ICAP_XRESOLUTION=300,\n"
           "                    ICAP_PIXELTYPE=rgb|gray|bw, CAP_INDICATORS=false\n"
           "  --xfer MODE       native (a DIB per page, the default) or memory (strips)\n"
           "  --show-ui         ask the source to show its dialog\n"
           "  --timeout SECONDS give up when no page arrives for this long (default 60)\n"
           "  --jobs N          scan N jobs in one open session: enable, job, disable, ...\n"
           "  --report CAP      show the source's MSG_GET answer for CAP with each page\n"
           "Exit codes: 0 every job completed, 1 failure, 2 usage, 3 timed out,\n"
           "            4 the source asked to be closed before a job ended.\n";
}
