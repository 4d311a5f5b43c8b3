#pragma once
// The client's periods (splash, restart, progress polls, clocks) run on
// QTimers whose intervals go through OrvScaledMs, so that tests can shrink
// them with ORV_TEST_TIME_DIVISOR; the program runs them as designed.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <utility>

#include "SysTime.h"

inline int ScaledInterval(uint32_t ms) { return static_cast<int>(OrvScaledMs(ms)); }

inline void StartScaledTimer(QTimer& timer, uint32_t ms) { timer.start(ScaledInterval(ms)); }

template <typename Fn>
void ScaledSingleShot(uint32_t ms, const QObject* context, Fn&& fn) {
    QTimer::singleShot(ScaledInterval(ms), context, std::forward<Fn>(fn));
}
