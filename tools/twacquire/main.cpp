// twacquire: scans jobs through the TWAIN source manager into BMP files.
#include <stdio.h>
#include <string.h>

#include "acquire.h"
#include "options.h"

// Looks for --help or -h across all arguments before parsing, so help wins over any mistake;
// otherwise parses the options and returns the result of RunAcquire as the exit code.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(UsageText(), stdout);
            return ExitJobCompleted;
        }
    }
    AcquireOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "twacquire: %s\n\n%s", error.c_str(), UsageText());
        return ExitUsage;
    }
    return RunAcquire(options);
}
