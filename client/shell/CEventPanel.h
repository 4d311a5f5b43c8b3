#pragma once
// The event list under the live view (template 205, window-registry slot
// 4): one line per device event of a device in the table, newest first,
// 18-pixel rows, no limit on their number. Each line is the language text
// of the event used as a format: "[信息] %s   ..." or "[报警] %s   ...",
// whose first argument is the head "<local time>  [<device name>]".
// Manual-alarm (87) and arming (90) events also set the device's
// bManualAlarm and bArmed.
//
// Life: made by the main panel, destroyed with it. GUI thread only (the
// events come through the main panel's dispatcher).
#include <QDateTime>

#include "CChildPanel.h"
#include "ORV_Net_SDK.h"

class QListWidget;

class CEventPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 205;
    static constexpr int kRowHeight = 18;

    explicit CEventPanel(QWidget* pParent);
    ~CEventPanel() override = default;

    void AddEvent(const ORV_Net_DevNotify_t* pEvent);

    // The text id of an event's line by its value byte; 0: no line.
    static UINT EventTextId(uint32_t dwEvent, uint8_t byValue);
    // The line of an event of the named device at that time; empty when
    // the event has none. Texts in szData are read within dwDataLen.
    static QString EventLine(const ORV_Net_DevNotify_t& event, const QString& strDevName, const QDateTime& when);

    QListWidget* List() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* m_list;
};
