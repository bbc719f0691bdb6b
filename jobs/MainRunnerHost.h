#pragma once
#include "jobs/JobRow.h"
#include "jobs/JobRunner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>

class Main;

// The wiring from the job runner's signals to the main window: the job's row, the
// status bar, the progress bar, the run states and the Options window. What a pass
// reports is kept and painted at most every kPaintEveryMs, as often as a person can
// follow it; the last values are always painted.
class MainRunnerHost : public QObject {
public:
    static constexpr int kPaintEveryMs = 50;

    MainRunnerHost(Main& main, JobRunner& runner);

private:
    // What is waiting to be painted.
    struct Pending {
        std::optional<JobRow> row;
        std::optional<QString> recipient;  // panel 3
        std::optional<QString> lastStatus;  // panel 4
        std::optional<RunCounts> counts;  // panels 5 to 7
        std::optional<int> progress;
        std::optional<QString> mailStatus;  // panel 3's tooltip
    };
    template <typename Value>
    void keep(std::optional<Value>& slot, Value value)
    {
        slot = std::move(value);
        schedule();
    }
    void schedule();
    void paint();
    void runningStateChanged(bool running);

    Main& m_main;
    Pending m_pending;
    QTimer m_paintTimer;
    QElapsedTimer m_sincePaint;
};
