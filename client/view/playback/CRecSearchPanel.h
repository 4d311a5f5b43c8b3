#pragma once
// The record search panel of remote playback (template 204): the tree of
// the logged-in devices and their channels, a month calendar, an hour,
// minute and second choice, and three buttons. With a channel selected the
// user starts that channel's playback in the selected playback pane at a
// day (double click on the channel, a day picked in the calendar) or at an
// exact time (locate), opens the record search dialog for the channel and
// the calendar's day, or shows the download dialog.
//
// The tree holds nothing but item data (device index, channel); the rest is
// CClientData's. Life: made by the main panel, lives as long as it; its end
// destroys the download dialog (registry slot 10), whose end stops the
// downloads. GUI thread only (the dispatcher's calls come on it too).
#include <QIcon>
#include <array>
#include <optional>

#include "CChildPanel.h"
#include "ClientSystemTime.h"

class CCalendarButton;
class CCJFlatComboBox;
class CSkinButton;
class CSkinTreeCtrl;
class QLabel;
class QTreeWidgetItem;

class CRecSearchPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 204;

    enum : int {
        IDC_TREE = 213,
        IDC_CALENDAR = 215,
        IDC_SEARCH = 254,
        IDC_LOCATE = 255,
        IDC_DOWNLOAD = 256,
        IDC_HOUR = 259,
        IDC_MINUTE = 260,
        IDC_SECOND = 261,
        IDC_COLON_MINUTE = 262,
        IDC_COLON_HOUR = 263,
    };
    // At most this many channel items under a device (the channel is a
    // byte).
    static constexpr int kMaxChannelItems = 256;

    explicit CRecSearchPanel(QWidget* pParent);
    ~CRecSearchPanel() override;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual void RebuildTree();
    virtual void SelectPlayingChannel(int iDevIndex, int iChannel);
    virtual BOOL SetDeviceName(int iDevIndex, const char* name);
    virtual BOOL SetChannelName(int iDevIndex, int iChannel, const char* name);

    BOOL AddDevice(int iDevIndex);
    QTreeWidgetItem* FindDeviceItem(int iDevIndex) const;
    // Starts the selected channel in the selected playback pane at the time
    // (clamped), or without one at the calendar's day, 00:00:00.
    void PlayAtTime(const SYSTEMTIME* pTime);
    void OnSearch();
    void OnDownload();
    void OnLocate();

    CSkinTreeCtrl* GetTree() const { return m_pTree; }
    CCalendarButton* GetCalendar() const { return m_pCalendar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ChannelSelection {
        int nDev = 0;
        int nChannel = 0;
    };
    std::optional<ChannelSelection> SelectedChannel() const;
    // The calendar's day with its weekday, 00:00:00.
    SYSTEMTIME CalendarDay() const;
    void UpdateEnabling();
    void SetControlsEnabled(bool bEnabled);
    void DoLayout();
    QString ChannelText(int iDevIndex, int iChannel) const;

    // Owned by Qt parentage.
    CSkinTreeCtrl* m_pTree;
    CCalendarButton* m_pCalendar;
    CSkinButton* m_btnSearch;
    CSkinButton* m_btnLocate;
    CSkinButton* m_btnDownload;
    CCJFlatComboBox* m_cmbHour;
    CCJFlatComboBox* m_cmbMinute;
    CCJFlatComboBox* m_cmbSecond;
    QLabel* m_colonHour;
    QLabel* m_colonMinute;
    // Tree images 0..3: device offline, online, channel offline, online.
    std::array<QIcon, 4> m_images;
};

// The download dialog (window-registry slot 10), when there is one, stops
// the downloads of the device.
void StopDeviceDownloads(int iDevIndex);
