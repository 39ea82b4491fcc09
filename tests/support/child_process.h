// Starts a helper program of this build in a process of its own, with its
// standard input and output on pipes, and makes sure it never outlives a test.
#pragma once

#include <string>
#include <windows.h>

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE input = nullptr;    // our end of the child's standard input
    HANDLE output = nullptr;   // our end of the child's standard output
    std::string received;      // everything read from the child so far

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();           // stops the child if a test has not
};

// Starts a program of the test program's folder with the given arguments.
bool StartChild(const std::string& program, const std::string& arguments, ChildProcess* child);

// Reads the child's output until it holds `expected` (or, with an empty
// `expected`, until the child ends), or until the time runs out. True when
// the wait was met.
bool ReadChildUntil(ChildProcess* child, const std::string& expected, DWORD timeoutMs);

// Closes the child's input (its cue to finish), gives it a moment, then
// terminates it if it still runs, and closes every handle. Safe to repeat.
void StopChild(ChildProcess* child);

// The value of a "key=value" line in a child's output; empty when absent.
std::string OutputValue(const std::string& output, const std::string& key);
