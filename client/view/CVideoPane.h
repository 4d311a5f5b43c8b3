#pragma once
// One of the sixteen video panes of a split-screen grid. The network
// library draws the live, played-back or local video into the pane (its
// address is the window handed to the start exports; the display paints the
// picture before the pane's own painting, which adds nothing to its
// background colour). The pane turns mouse input into selection,
// maximising, digital zoom and the full-screen activity report, offers a
// context menu by view mode, closes what it shows when told to and switches
// a live pane between main and sub stream.
//
// What a pane shows is not kept here: it is found through its index and view
// mode in CClientData (the PaneRecord of the mode's table, that record's
// device's LiveEntry or PlayBackEntry for this index, or LocalPlayRecord
// number m_nIndex). A stream started without waiting for the device is
// watched here until it shows: the pane says it is connecting until its
// first picture, and why it failed when the library says so (a refusal, or
// no answer once the library's wait for it is over), and closes it.
//
// The stops of what the pane lets go of run on device tasks: the pane is
// empty at once, and a stop that fails is logged, never boxed.
//
// Life: made hidden by its grid's initialisation, destroyed with the grid;
// every stream that draws into it is stopped first (its bar closes it).
// A plain widget, never native. GUI thread only.
#include <QPoint>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>

#include "CChildPanel.h"
#include "ORV_Net_SDK.h"

class CSplitScreenPanel;
class QMenu;
struct PaneRecord;

class CVideoPane : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 210;
    static constexpr COLORREF kBackColor = 0x17170E;

    // Commands of the context menu (menu resource 321).
    enum : UINT {
        ID_VIDEO_ZOOMIN = 32768,
        ID_VIDEO_ZOOMOUT = 32769,
        ID_VIDEO_REVERT = 32770,
        ID_CLOSE_LOCALPLAY = 32771,
        ID_CLOSE_REALPLAY = 32776,
        ID_SWITCH_STREAM = 32777,
        ID_AUDIO_SWITCH = 32779,
        ID_CLOSE_PLAYBACK = 32788,
    };

    CVideoPane(int nIndex, CSplitScreenPanel* pContainer);
    ~CVideoPane() override = default;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int GetIndex() const { return m_nIndex; }
    int GetViewMode() const { return m_nViewMode; }
    void SetViewMode(int nMode) { m_nViewMode = nMode; }
    // The play handle of what the pane shows in its mode; 0 when none.
    uint32_t CurrentHandle() const;

    // Mode 0: live stream to the other stream (bToggle) or to nStream (0
    // main, 1 sub); mode 1: the playback restarted where it stands, for the
    // maximise rule; mode 2: nothing.
    void SwitchStream(BYTE bToggle, BYTE nStream);
    void CloseLive();
    void ClosePlayBack();
    void CloseLocal();
    void OnCommand(UINT nID);
    // hPlay was just started without waiting, as what the pane shows in its
    // mode (0 live, 1 playback).
    void WatchStart(uint32_t hPlay);
    // What the pane says over its picture area; empty when nothing.
    const QString& Notice() const { return m_strNotice; }
    // The pane was emptied by its bar: a failure it told is over too.
    void ClearNotice() { SetNotice({}); }

    // Menu resource 321 as built in code: sub-menus 0 (live view), 1 (remote
    // playback) and 2 (local playback), items by command id with the
    // resource's own texts.
    static QMenu* BuildMenuResource(QWidget* pParent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PaneRecord* Record() const;
    void Select(bool bRefresh);
    void EndDrag();
    // A right button press (a double click's second too): selection, no drag.
    void OnRightButtonDown();
    void ShowContextMenu(QPoint ptClient);
    bool PrepareMenu(QMenu* pSub) const;
    bool InFullScreen() const;
    void SwitchLiveStream(BYTE bToggle, BYTE nStream);
    void RestartPlayBack(BYTE bToggle, BYTE nStream);
    void OnStartWatch();
    // The watched start failed: the stream closed, the reason said.
    void FailStart(uint32_t dwError);
    // The watched stream's draw callback, on its display thread: a picture
    // has come. pUser is the pane place's flag (PictureFlag).
    static void PictureDrawn(HWND hWnd, HDC hDC, void* pUser);
    // Set by PictureDrawn, read by the watch.
    std::atomic<bool>& PictureFlag() const;
    void SetNotice(const QString& strNotice);

    // Set at construction.
    const int m_nIndex;
    CSplitScreenPanel* const m_pContainer;  // the parent
    int m_nViewMode = 0;                    // set by the grid's BindViewMode
    // Mouse state, client coordinates.
    BYTE m_bDragging = 0;
    QPoint m_ptDragFrom;
    QPoint m_ptDragTo;
    uint64_t m_dwActivityTick = 0;
    QPoint m_ptActivity;
    // The start being watched (0: none) and the words shown.
    QTimer m_startWatch;
    uint32_t m_hStarting = 0;
    QString m_strNotice;
};
