// Dismisses the message boxes a thread shows, from a thread of its own, so
// that none can hang a test; counts the source's "already running" warning
// and any other box apart.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(DWORD thread);
    ~MessageBoxWatcher();
    int Warnings() const { return warnings; }
    int Others() const { return others; }

private:
    void Watch();

    DWORD watched;
    std::atomic<bool> stop{false};
    std::atomic<int> warnings{0};
    std::atomic<int> others{0};
    std::thread worker;
};
