/*
 * Each probe holds the same Log through a shared_ptr, so lines written by destructors after the
 * main panel deletes its children still reach the test. ScopedFactory creates that Log and a
 * Factory and registers the factory with CPanelFactory::Set for as long as the ScopedFactory
 * lives. Each Make method builds a probe on the Log, and the live and device probes are also kept
 * as raw pointers. Tests flip flags such as m_bRecording or m_bUpgrading to steer answers, then
 * check the order and count of logged calls.
 */
#pragma once
// Probes in place of the main panel's child panels: each derives from the
// class the main panel expects, writes the calls the shell makes on it into
// a shared log (with what the test asks it to note about the moment of the
// call), and answers as the test sets it.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "live/CLiveViewPanel.h"
#include "local/CLocalPlayPanel.h"
#include "CMainPanel.h"
#include "CPanelFactory.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchPanel.h"
#include "CStatusPanel.h"
#include "playback/CTimeLineCtrl.h"
#include "playback/CTimeLinePanel.h"
#include "CtrlId.h"

namespace shellprobe {

// Lines are only appended until Clear, so a test sees every call in the order it was made.
struct Log {
    std::vector<std::string> lines;
    // Appended to every line written while it is set (the state the test
    // wants to see at each call).
    std::function<std::string()> note;

    // note is called afresh on each Add, so the suffix shows the state at that exact call, not at
    // the moment the note was set.
    void Add(const std::string& line) { lines.push_back(note ? line + note() : line); }
    // Counts lines that start with the given text, since rfind at position 0 is a prefix test. For
    // example, "live.OpenChannel" matches both "live.OpenChannel pane 1 2" and any line that
    // carries a note suffix.
    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (const auto& l : lines) n += l.rfind(line, 0) == 0 ? 1 : 0;
        return n;
    }
    void Clear() { lines.clear(); }
};

class LiveProbe : public CLiveViewPanel {
public:
    // The pane is a plain child at (20, 20), 200 x 150 in the panel's own coordinates, and it is
    // the only widget IsLivePane accepts.
    LiveProbe(QWidget* parent, std::shared_ptr<Log> log) : CLiveViewPanel(parent), m_log(std::move(log)) {
        m_pane = new QWidget(this);
        m_pane->setGeometry(20, 20, 200, 150);
    }
    ~LiveProbe() override { m_log->Add("~live"); }
    // The probe's pane lies over the bar's own grid, so that drops reach it.
    BOOL OnInitDialog() override {
        // The base runs first so that the children it builds exist before the pane is raised above
        // them.
        BOOL bDone = CLiveViewPanel::OnInitDialog();
        m_pane->raise();
        return bDone;
    }
    BYTE IsAnyRecording() override { return m_bRecording ? TRUE : FALSE; }
    void SuspendPanes() override { m_log->Add("live.SuspendPanes"); }
    void ResumePanes() override { m_log->Add("live.ResumePanes"); }
    void UpdateButtons() override { m_log->Add("live.UpdateButtons"); }
    BYTE OpenInSelectedPane(int d, int ch) override {
        m_log->Add("live.OpenInSelectedPane " + std::to_string(d) + " " + std::to_string(ch));
        return TRUE;
    }
    BYTE OpenChannel(QWidget* pane, int d, int ch) override {
        // The log word "pane" or "other" records whether the target was the probe's pane, and the
        // same answer is returned, so opening on any other widget fails.
        BYTE ok = IsLivePane(pane);
        m_log->Add(std::string("live.OpenChannel ") + (ok ? "pane " : "other ") + std::to_string(d) + " " +
                   std::to_string(ch));
        return ok;
    }
    // A null widget, any other widget, or the probe's pane while hidden all give FALSE.
    BYTE IsLivePane(QWidget* w) override { return w != nullptr && w == m_pane && m_pane->isVisible() ? TRUE : FALSE; }
    void OnSaveFailed(int d, uint32_t hPlay, int error, const QString& path) override {
        m_log->Add("live.SaveFailed " + std::to_string(d) + " " + std::to_string(hPlay) + " " + std::to_string(error) +
                   " " + path.toStdString());
    }

    QWidget* m_pane;
    bool m_bRecording = false;
    std::shared_ptr<Log> m_log;
};

class PlayBackProbe : public CPlayBackPanel {
public:
    PlayBackProbe(QWidget* parent, std::shared_ptr<Log> log) : CPlayBackPanel(parent), m_log(std::move(log)) {}
    ~PlayBackProbe() override { m_log->Add("~playback"); }
    void UpdateButtons() override { m_log->Add("playback.UpdateButtons"); }
    void RedrawGrid() override { m_log->Add("playback.RedrawGrid"); }
    void CloseAllPanes() override { m_log->Add("playback.CloseAllPanes"); }
    std::shared_ptr<Log> m_log;
};

class LocalPlayProbe : public CLocalPlayPanel {
public:
    LocalPlayProbe(QWidget* parent, std::shared_ptr<Log> log) : CLocalPlayPanel(parent), m_log(std::move(log)) {}
    ~LocalPlayProbe() override { m_log->Add("~local"); }
    void StopAll() override { m_log->Add("local.StopAll"); }
    void UpdateButtons() override { m_log->Add("local.UpdateButtons"); }
    std::shared_ptr<Log> m_log;
};

class SearchProbe : public CRecSearchPanel {
public:
    SearchProbe(QWidget* parent, std::shared_ptr<Log> log) : CRecSearchPanel(parent), m_log(std::move(log)) {}
    ~SearchProbe() override { m_log->Add("~search"); }
    void RebuildTree() override { m_log->Add("search.RebuildTree"); }
    void SelectPlayingChannel(int d, int ch) override {
        m_log->Add("search.SelectPlayingChannel " + std::to_string(d) + " " + std::to_string(ch));
    }
    BOOL SetDeviceName(int d, const char* name) override {
        m_log->Add("search.SetDeviceName " + std::to_string(d) + " " + name);
        return TRUE;
    }
    BOOL SetChannelName(int d, int ch, const char* name) override {
        m_log->Add("search.SetChannelName " + std::to_string(d) + " " + std::to_string(ch) + " " + name);
        return TRUE;
    }
    std::shared_ptr<Log> m_log;
};

class TimeLineCtrlProbe : public CTimeLineCtrl {
public:
    TimeLineCtrlProbe(QWidget* parent, std::shared_ptr<Log> log) : CTimeLineCtrl(parent), m_log(std::move(log)) {}
    void SetRowCount(int n) override { m_log->Add("timeline.SetRowCount " + std::to_string(n)); }
    void SetCurrentRow(int r) override { m_log->Add("timeline.SetCurrentRow " + std::to_string(r)); }
    std::shared_ptr<Log> m_log;
};

// The panel's own time line gives its id to the probe.
class TimeLineProbe : public CTimeLinePanel {
public:
    // The log is copied rather than moved here, because the constructor body still hands it to the
    // control probe.
    TimeLineProbe(QWidget* parent, std::shared_ptr<Log> log) : CTimeLinePanel(parent), m_log(log) {
        // Any control of the base's already holding id 249 is given id 0, so FindCtrl-style
        // lookups of 249 reach only the probe.
        if (QWidget* own = FindCtrl(this, 249)) SetCtrlId(own, 0);
        // The control probe is parented to this panel, so the panel's destruction takes it along.
        SetCtrlId(new TimeLineCtrlProbe(this, std::move(log)), 249);
    }
    ~TimeLineProbe() override { m_log->Add("~timeline"); }
    std::shared_ptr<Log> m_log;
};

class DeviceProbe : public CDevicePanel {
public:
    DeviceProbe(QWidget* parent, std::shared_ptr<Log> log) : CDevicePanel(parent), m_log(std::move(log)) {}
    ~DeviceProbe() override { m_log->Add("~device"); }
    // Reports an upgrade when the test flag is set, otherwise defers to the real panel.
    BOOL IsUpgradeRunning() const override { return m_bUpgrading || CDevicePanel::IsUpgradeRunning(); }
    bool m_bUpgrading = false;
    std::shared_ptr<Log> m_log;
};

class EventProbe : public CEventPanel {
public:
    EventProbe(QWidget* parent, std::shared_ptr<Log> log) : CEventPanel(parent), m_log(std::move(log)) {}
    ~EventProbe() override { m_log->Add("~event"); }
    std::shared_ptr<Log> m_log;
};

class StatusProbe : public CStatusPanel {
public:
    StatusProbe(QWidget* parent, std::shared_ptr<Log> log) : CStatusPanel(parent), m_log(std::move(log)) {}
    ~StatusProbe() override { m_log->Add("~status"); }
    std::shared_ptr<Log> m_log;
};

// A download dialog for registry slot 10.
class DownloadProbe : public CRecDownloadDlg {
public:
    explicit DownloadProbe(std::shared_ptr<Log> log) : CRecDownloadDlg(nullptr), m_log(std::move(log)) {}
    bool IsAnyDownloadActive() override { return m_bActive; }
    // Only the one device in m_iDevice counts, and only while m_bActive is set; with the default
    // -1, no device matches.
    bool IsDeviceDownloading(int d) override { return m_bActive && d == m_iDevice; }
    void StopDeviceDownloads(int d) override { m_log->Add("download.StopDeviceDownloads " + std::to_string(d)); }
    bool m_bActive = false;
    int m_iDevice = -1;
    std::shared_ptr<Log> m_log;
};

class Factory : public CPanelFactory {
public:
    explicit Factory(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    // The assignment keeps the new probe in live before returning it, so each new main panel
    // replaces the pointer.
    CLiveViewPanel* MakeLiveViewPanel(QWidget* p) override { return live = new LiveProbe(p, m_log); }
    CEventPanel* MakeEventPanel(QWidget* p) override { return new EventProbe(p, m_log); }
    CDevicePanel* MakeDevicePanel(QWidget* p) override { return device = new DeviceProbe(p, m_log); }
    CPlayBackPanel* MakePlayBackPanel(QWidget* p) override { return new PlayBackProbe(p, m_log); }
    CTimeLinePanel* MakeTimeLinePanel(QWidget* p) override { return new TimeLineProbe(p, m_log); }
    CRecSearchPanel* MakeRecSearchPanel(QWidget* p) override { return new SearchProbe(p, m_log); }
    CLocalPlayPanel* MakeLocalPlayPanel(QWidget* p) override { return new LocalPlayProbe(p, m_log); }
    CStatusPanel* MakeStatusPanel(QWidget* p) override { return new StatusProbe(p, m_log); }

    // The last panels made (the main panel owns them).
    LiveProbe* live = nullptr;
    // These pointers are not cleared when the main panel deletes its children, so tests read them
    // only while that panel exists.
    DeviceProbe* device = nullptr;
    std::shared_ptr<Log> m_log;
};

// A main panel made as the main window makes it, at (0, 0) and shown.
inline std::unique_ptr<CMainPanel> MakeShownMainPanel(QSize size = QSize(1024, 768)) {
    auto panel = std::make_unique<CMainPanel>(nullptr);
    panel->resize(size);
    panel->move(0, 0);
    // Create runs after the size and position are set, so it builds the children against the final
    // 1024 x 768 geometry (or the given size).
    panel->Create();
    panel->show();
    return panel;
}

// Installs a probe factory for the life of the object.
class ScopedFactory {
public:
    // log is declared before factory, so it is initialised first and the factory receives a live
    // Log.
    ScopedFactory() : log(std::make_shared<Log>()), factory(std::make_shared<Factory>(log)) { CPanelFactory::Set(factory); }
    // Only the registration is dropped, while probes that still exist keep the Log alive through
    // their own shared_ptr.
    ~ScopedFactory() { CPanelFactory::Set(nullptr); }
    ScopedFactory(const ScopedFactory&) = delete;
    ScopedFactory& operator=(const ScopedFactory&) = delete;
    std::shared_ptr<Log> log;
    std::shared_ptr<Factory> factory;
};

}  // namespace shellprobe
