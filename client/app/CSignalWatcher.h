#pragma once
// SIGINT and SIGTERM as events of the GUI thread: BlockSignals, called
// first thing in main (before any thread starts, so that every thread
// inherits the mask), keeps them from being delivered; the watcher reads
// them from a signalfd on a QSocketNotifier and calls its handler on the
// GUI thread, once per signal.
//
// Life: made by the application for the program's run; the descriptor
// closes with it. GUI thread.
#include <QObject>
#include <functional>

class QSocketNotifier;

class CSignalWatcher : public QObject {
public:
    static void BlockSignals();

    explicit CSignalWatcher(std::function<void(int)> onSignal);
    ~CSignalWatcher() override;
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

    bool IsWatching() const { return m_fd >= 0; }

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    int m_fd = -1;
    QSocketNotifier* m_pNotifier = nullptr;  // child of this object
};
