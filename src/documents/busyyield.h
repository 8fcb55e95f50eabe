// Long work on the whole text (the load of a large file, the save of a large
// text) lets the window system in every few dozen milliseconds: the window
// stays painted and shows the status line's progress, keys and clicks are
// refused with an alarm, so the text cannot change, and Esc asks the work to
// stop.
#pragma once

#include "common/globals.h"

#include "pmwin.h"

#include <chrono>

class BusyYield {
public:
    // Inactive, it never yields: small work ends before anyone could notice.
    explicit BusyYield(bool active) : active_(active) {}
    ~BusyYield()
    {
        if (active_)
            WinEndWork(hab);
    }
    BusyYield(const BusyYield&) = delete;
    BusyYield& operator=(const BusyYield&) = delete;

    // Yields when it is time (the first call always is); true once the user
    // pressed Esc.
    bool StopAsked()
    {
        if (!active_ || Clock::now() < next_)
            return false;
        const bool stop = WinYieldDuringWork(hab);
        next_ = Clock::now() + kEvery;
        return stop;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kEvery = std::chrono::milliseconds(40);
    bool active_;
    Clock::time_point next_{};
};
