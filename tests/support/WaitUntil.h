#pragma once

#include <chrono>
#include <thread>

// Waits until cond holds, for what another thread or process finishes in
// its own time: polls every 2 ms, at most limitMs; whether it came to hold.
// The limit only ends a test that would otherwise hang, so it is generous.
template <typename Cond>
bool waitUntil(Cond cond, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
