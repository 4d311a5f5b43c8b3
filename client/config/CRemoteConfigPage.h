#pragma once
// Base of the twenty pages of the remote-configuration dialog: what every
// page shares, written once.
//
// Life (driven by CRemoteConfigDlg, never by Qt's show events, which also
// come when a window is restored):
//   constructor (builds the controls, hidden)
//   Create -> OnInitDialog: language texts, InitPage (fixed lists, ranges),
//             the administrator gate, read once here
//   OnShown -> Load each time the tree makes the page current
//   OnHidden when another page replaces it
//   CanClose, then Shutdown, before the dialog destroys it
//
// Sending: every control that sends (Set and the like) is registered with
// the block images its action sends. It is enabled only for an
// administrator and while all those images are loaded for the current
// index (and the page's own condition holds); its handler asks MaySend
// again, so a call that bypasses the widget sends nothing either.
//
// Size: a page is made at its designed size; the dialog gives it the room
// its page area has. Where all its controls fit they lie as designed. In
// less room its action buttons (the row along its bottom that acts on the
// whole page: Set, Refresh, the user page's buttons) keep their distance
// from the page's bottom and nearer side, and the other controls scroll
// above them.
//
// The page reads the login handle from the device record at every call.
// Every device call runs as a device task: a load, a Set or any other
// action is a flow (DeviceFlow.h) whose calls the device answers in turn,
// in the device's order (its lane), while the page takes no input; a box
// says the outcome when it comes. A page that goes meanwhile takes no
// result. GUI thread only.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "CConfigPage.h"
#include "DeviceFlow.h"
#include "NetGate.h"
#include "ORV_Net_SDK.h"
#include "controls/DialogControls.h"

class CBlockBinding;
class CBlockImage;
class CCheckComboBox;
class CVideoSizeCache;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
struct DeviceRecord;

class CRemoteConfigPage : public CConfigPage {
    Q_OBJECT

public:
    CRemoteConfigPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent);
    ~CRemoteConfigPage() override = default;

    BYTE DevIndex() const { return m_byDevIndex; }

    BOOL OnInitDialog() override;
    // The tree made this page current: read it from the device.
    virtual void OnShown();
    // Another page took its place.
    virtual void OnHidden() {}
    // The dialog is about to close: false keeps it open (the page asked).
    virtual bool CanClose() { return true; }
    // Ends what the page runs (a format, an upgrade) before it is destroyed.
    virtual void Shutdown() {}

    // Channels, alarm inputs and outputs of the device (capacity record
    // bytes 63 + 69 capped at 256, 55, 56).
    static int ChannelCount(const DeviceRecord& dev);
    static int AlarmInCount(const DeviceRecord& dev);
    static int AlarmOutCount(const DeviceRecord& dev);
    // A copy-to or linkage list: the items, then "全选" (text 880, data -1).
    static void FillCheckList(CCheckComboBox* pList, int nCount, const std::function<QString(int)>& text);
    // Items numbered from 1 in the format of text nItemText ("通道%02d").
    static void FillCheckList(CCheckComboBox* pList, int nCount, UINT nItemText);

    // Control rectangles of the templates, in dialog units; a page is 568 x
    // 347 of them.
    static constexpr int kPageWidth = 568;
    static constexpr int kPageHeight = 347;
    static QSize DesignedSize();

    // The buttons that act on the whole page, in view outside what scrolls.
    const std::vector<QPushButton*>& ActionButtons() const { return m_actions; }
    // What scrolls shows its top left (the page was made current).
    void ScrollToStart();

protected:
    // Fixed list items, numeric ranges: after the language texts.
    virtual void InitPage() {}
    // Reads the page's blocks into its images and controls.
    virtual Flow<> Load() { co_return; }

    // Load, then the senders' states: what showing the page, a refresh
    // button or an index change does.
    Action Reload();

    void resizeEvent(QResizeEvent* event) override;

    const DeviceRecord& Device() const;
    uint32_t LoginHandle() const;
    bool IsAdmin() const { return m_bAdmin; }

    // Marks the image not loaded, reads the block of that index and, on
    // success, loads the image. False: the library failed (ShowLastError
    // says why).
    Flow<bool> LoadBlock(CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex);
    // Sends the image's bytes as they are now.
    Flow<bool> SendBlock(const CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex);
    // LoadBlock, then the block's fields shown; false after the error box.
    Flow<bool> ShowBlock(CBlockImage& image, CBlockBinding& fields, ORV_Net_DevConfigCmd_e cmd, int nIndex = 0);
    // Other device calls of the page: call runs on a device task (library
    // calls only, what it needs taken by value). Call gives the outcome
    // (ShowLastError says a failure); Report says it: the error box when
    // it failed, text 799 when it succeeded.
    Flow<bool> Call(std::function<NetOutcome()> call, bool bMustRun = false);
    Flow<bool> Report(std::function<NetOutcome()> call);
    // The channel's video-size record into the cache unless it is there;
    // false when the read failed (ShowLastError says why).
    Flow<bool> FetchVideoSize(CVideoSizeCache& sizes, int nChannel);
    // The blocks (index 0) in order, reported once: the first failure ends it.
    Flow<bool> SendBlocks(const CBlockImage* pFirst, ORV_Net_DevConfigCmd_e eFirst, const CBlockImage* pSecond = nullptr,
                          ORV_Net_DevConfigCmd_e eSecond = CFG_GENERAL);

    // Registers a control that sends. needs: the images its action sends;
    // ready: a further condition of the page (may be empty).
    void AddSender(QWidget* pCtrl, std::vector<const CBlockImage*> needs = {}, std::function<bool()> ready = {});
    bool MaySend(const QWidget* pCtrl) const;
    void UpdateSenders();

    // Boxes: the error of the page's last device call that failed; text
    // 799; a yes/no question.
    void ShowLastError();
    void ShowError(uint32_t dwCode);
    // The error of the last device call that failed, taken.
    uint32_t TakeCallError() { return std::exchange(m_dwCallError, 0); }
    void ShowDone();
    // A box with the language text of nTextId (919: a schedule that cannot
    // be sent, 966: no motion area).
    void ShowMessage(UINT nTextId, UINT uFlags);
    bool Confirm(const QString& strText);

    // Lists. Channel items "通道%02d" (text 804) with data = channel.
    void FillChannelList(QComboBox* pCombo, int nCount);
    // Writes to the current index and every checked item of the list, by
    // item data, in list order; the first failure shows the error box and
    // ends it (false). True when every write succeeded (then text 799).
    Flow<bool> WriteCopyTo(CCheckComboBox* pList, int nCurrent, std::function<Flow<bool>(int)> write);
    // True when the list holds an item that is an index ("全选" aside).
    static bool HasTargets(const CCheckComboBox* pList);

    // Controls at their template places (dialog units), with their ids.
    QLabel* AddLabel(int nID, const QString& strText, int x, int y, int w, int h = 8);
    QPushButton* AddButton(int nID, const QString& strText, int x, int y, int w = 50, int h = 14);
    // A button of the row that acts on the whole page (ActionButtons), by
    // default the templates' row along the bottom.
    QPushButton* AddActionButton(int nID, const QString& strText, int x, int y = 326);
    QCheckBox* AddCheck(int nID, const QString& strText, int x, int y, int w, int h = 10);
    QRadioButton* AddRadio(int nID, const QString& strText, int x, int y, int w, int h = 10);
    QGroupBox* AddGroup(int nID, const QString& strText, int x, int y, int w, int h);
    // Edits, combos (h: the closed height) and other widgets.
    template <typename T>
    T* Add(int nID, int x, int y, int w, int h);

private:
    template <typename T>
    T* AddWithText(int nID, const QString& strText, int x, int y, int w, int h);
    // Once the controls are made: the action buttons stay on the page, the
    // other controls go into a scroll area as large as they need.
    void SeparateActions();
    // Places the scroll area and the action buttons for the page's size.
    void PlaceParts();

    struct Sender {
        QWidget* pCtrl;
        std::vector<const CBlockImage*> needs;
        std::function<bool()> ready;
    };

    const BYTE m_byDevIndex;
    bool m_bAdmin = false;  // rights taken at login, read at initialisation
    uint32_t m_dwCallError = 0;  // the last device call's failure (taken on its worker)
    std::vector<Sender> m_senders;
    QScrollArea* m_pScroll = nullptr;     // what does not act on the page
    std::vector<QPushButton*> m_actions;  // in view below it
    std::vector<QRect> m_actionPlaces;    // theirs on the designed page
    QRect m_rcActions;                    // the row they make there
    QSize m_needed;                       // where all controls lie as designed
};

template <typename T>
T* CRemoteConfigPage::Add(int nID, int x, int y, int w, int h) {
    auto* widget = new T(this);
    PlaceCtrl(widget, nID, x, y, w, h);
    return widget;
}

template <typename T>
T* CRemoteConfigPage::AddWithText(int nID, const QString& strText, int x, int y, int w, int h) {
    auto* widget = new T(strText, this);
    PlaceCtrl(widget, nID, x, y, w, h);
    return widget;
}
