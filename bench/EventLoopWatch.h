#pragma once
// How long the event loop of the window's thread was kept waiting: a 5 ms timer on
// that thread notes the longest time between two of its turns, from the watch's
// making until longestMs() is asked.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class EventLoopWatch {
public:
    EventLoopWatch()
    {
        m_tick.setInterval(5);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
        m_sinceTick.start();
        m_tick.start();
    }
    // The longest wait so far, the one still going on included.
    double longestMs() const { return static_cast<double>(std::max(m_longest, m_sinceTick.nsecsElapsed())) / 1e6; }

private:
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
