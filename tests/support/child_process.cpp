/*
 * Runs a helper program with its standard streams on two pipes and polls what it prints.
 * StartChild fills the ChildProcess, ReadChildUntil collects output into received, and OutputValue
 * picks values out of that text. StopChild ends the child and clears each handle it closes, which
 * is why the destructor can call it again after a test already has.
 */
#include "support/child_process.h"

#include "support/ds_harness.h"

namespace {

const DWORD pollIntervalMs = 10;
const DWORD stopGraceMs = 5000;

void CloseAndClear(HANDLE* handle)
{
    if (*handle != nullptr)
        CloseHandle(*handle);
    *handle = nullptr;
}

// Takes whatever the pipe holds now without blocking.
void DrainOutput(ChildProcess* child)
{
    DWORD available = 0;
    // Peeking first matters because ReadFile on an empty pipe would block until the child writes
    // or exits. The read is capped at the bytes known to be waiting.
    while (PeekNamedPipe(child->output, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        char chunk[512];
        DWORD read = 0;
        DWORD wanted = available < sizeof(chunk) ? available : sizeof(chunk);
        if (!ReadFile(child->output, chunk, wanted, &read, nullptr) || read == 0)
            return;
        child->received.append(chunk, read);
    }
}

} // namespace

ChildProcess::~ChildProcess()
{
    StopChild(this);
}

bool StartChild(const std::string& program, const std::string& arguments, ChildProcess* child)
{
    // Pipes are created with both ends inheritable, so our ends have to be stripped before the
    // process starts. A child that held a copy of the write end of its own input would never see
    // that input end.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &child->input, &inheritable, 0))
        return false;
    if (!CreatePipe(&child->output, &childOutput, &inheritable, 0)) {
        CloseHandle(childInput);
        CloseAndClear(&child->input);
        return false;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(child->input, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child->output, HANDLE_FLAG_INHERIT, 0);

    std::string path = ProgramFolder() + program;
    std::string commandLine = "\"" + path + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childOutput;
    PROCESS_INFORMATION started = {};
    BOOL created = CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &started);
    // Our copies of the child's ends are closed whether or not the process started. Left open, the
    // output pipe would not break when the child exits.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!created) {
        CloseAndClear(&child->input);
        CloseAndClear(&child->output);
        return false;
    }
    CloseHandle(started.hThread);
    child->process = started.hProcess;
    return true;
}

bool ReadChildUntil(ChildProcess* child, const std::string& expected, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (true) {
        DrainOutput(child);
        if (!expected.empty() && child->received.find(expected) != std::string::npos)
            return true;
        bool ended = WaitForSingleObject(child->process, 0) == WAIT_OBJECT_0;
        if (ended) {
            // The child may have printed between the first drain and its exit, so the pipe is
            // emptied once more before the verdict.
            DrainOutput(child);
            return expected.empty() || child->received.find(expected) != std::string::npos;
        }
        // Unsigned subtraction survives the tick counter's wrap: a start of 0xFFFFFFF0 and a
        // current count of 0x10 give 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(pollIntervalMs);
    }
}

void StopChild(ChildProcess* child)
{
    CloseAndClear(&child->input);
    if (child->process != nullptr) {
        if (WaitForSingleObject(child->process, stopGraceMs) != WAIT_OBJECT_0) {
            TerminateProcess(child->process, 1);
            // TerminateProcess only requests the end, so this waits for the process to be gone.
            WaitForSingleObject(child->process, stopGraceMs);
        }
    }
    CloseAndClear(&child->process);
    CloseAndClear(&child->output);
}

std::string OutputValue(const std::string& output, const std::string& key)
{
    std::string prefix = key + "=";
    size_t line = 0;
    while (line < output.size()) {
        size_t end = output.find('\n', line);
        if (end == std::string::npos)
            end = output.size();
        if (output.compare(line, prefix.size(), prefix) == 0) {
            // For the line "before=1\r\n" and the key "before", the prefix takes 7 characters and
            // the newline is at 9, leaving "1\r"; the carriage return is dropped next.
            std::string value = output.substr(line + prefix.size(), end - line - prefix.size());
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            return value;
        }
        line = end + 1;
    }
    return std::string();
}
