#pragma once

// A clock for scale::Serial that moves only when the test moves it, so that
// a test decides how long the line was quiet after the open instead of
// sleeping for it. Safe to read from the watcher's thread.

#include "scale/Serial.h"

#include <atomic>
#include <chrono>
#include <memory>

class PortClock {
public:
    using Clock = scale::Serial::Clock;

    // Far from 0, which the watcher keeps for "no character seen".
    PortClock() : m_ticks(std::make_shared<std::atomic<Clock::rep>>(Clock::duration(std::chrono::hours(1)).count())) {}

    scale::Serial::Now now() const
    {
        return [ticks = m_ticks] { return Clock::time_point(Clock::duration(ticks->load())); };
    }
    Clock::time_point time() const { return now()(); }
    void advance(Clock::duration by) { m_ticks->fetch_add(by.count()); }

private:
    std::shared_ptr<std::atomic<Clock::rep>> m_ticks;
};
