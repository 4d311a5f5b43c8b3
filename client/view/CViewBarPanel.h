#pragma once
// What the three control bars (live view, remote playback, local playback)
// share: the grid of their view mode, the layout strip, the skinned-button
// setup, and full screen.
//
// Full screen: the bar leaves the main window and covers the screen of the
// main window, stays on top, and the main window hides. After two to three
// seconds without activity (timer 2) the grid goes alone over the screen;
// a mouse move in a pane (UM_FULLSCREEN_ACTIVITY, posted by the grid)
// brings the bar back, and moves over the bar's bands keep it. The full-
// screen button or a double click in the caption band switches back. While
// a message box is open the controls stay. Timings follow BarRules.h and
// scale with OrvScaledMs.
//
// Ownership: the bar owns its grid and strip (destroyed after the derived
// bar's destructor, which first ends every stream that draws into a pane,
// then the strip, then the grid). GUI thread only.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "CChildPanel.h"

class CLayoutPopupPanel;
struct ShotOutcome;
class CSkinButton;
class CSplitScreenPanel;

class CViewBarPanel : public CChildPanel {
    Q_OBJECT

public:
    // The main panel (its window is hidden during full screen), the view
    // mode the bar serves.
    CViewBarPanel(UINT nIDTemplate, QWidget* pMainPanel, int nViewMode);
    ~CViewBarPanel() override;

    // The bars' buttons: the common four faces (skin images 11..14), the
    // icon with its hover, pressed and disabled looks (+20, -20, -15), sized
    // to the faces, and the tooltip.
    static void SetupSkinButton(CSkinButton* pButton, int nImage, const QString& strToolTip);

    void ToggleFullScreen();
    // A bar in full screen (its grid too) goes back under the main panel at
    // its place there, the main window left as it is: the first step of a
    // tear-down, so that nothing it deletes lives in a window of its own
    // with the main window's focus pointing into it.
    void ReturnFromFullScreen();
    // The bar covers the screen (its parent is the desktop).
    bool IsFullScreen() const { return isWindow(); }
    // The grid covers the screen alone.
    bool IsGridAlone() const;
    CSplitScreenPanel* GetGrid() const { return m_pGrid.get(); }
    CLayoutPopupPanel* GetLayoutPopup() const { return m_pLayoutPopup.get(); }
    int GetViewMode() const { return m_nViewMode; }
    // The play speed the bar shows (empty at normal speed).
    QString GetSpeedText() const { return m_strSpeed; }
    bool IsOverBands() const { return m_bOverBands != 0; }
    // A message box is open: the controls stay while it shows.
    static bool IsMsgBoxOpen();

    // Timer 2 and the activity report of full screen.
    void OnFullScreenTimer();
    LRESULT OnFullScreenActivity();

    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // The derived bar's initialisation: the grid in layout nLayout (the
    // default layout when the stored one is out of range) bound to the
    // bar's mode and shown, and the strip.
    void CreateGridAndStrip(int nLayout);
    // The bars' frame in 0x535353 with the skin's edge pieces (the top-left
    // piece carries the bar's own icon) and the caption in white, 16 px
    // semi-bold, in the band's cell that starts 7 px down.
    void PaintFrameAndCaption(QPainter* pDC, int nTopLeftSlot, const QString& strCaption);
    // The text of speed index nSpeed (none for 0); the place it is painted
    // in is repainted when it changed.
    void SetSpeedText(int nSpeed, const QRect& rcPlace);
    // The speed text in the 14-px font.
    void PaintSpeedText(QPainter* pDC, const QRect& rc, Qt::Alignment vAlign);
    // A transport button: the four faces from skin image nFirstSlot on and
    // the tooltip, repainted.
    static void SetButtonFaces(CSkinButton* pButton, int nFirstSlot, UINT nTip);
    // The full-screen button (icon 59 / 60, tooltip 586 / 967).
    void SetFullScreenButton(CSkinButton* pButton);
    void SetFullScreenLook(bool bFullScreen);
    // The strip above the layout button, or closed when it shows.
    void ToggleLayoutStrip(QWidget* pButton);
    // A popup shown at the button's top-left corner (as its ShowAt places
    // it), or closed when it shows.
    template <typename Popup>
    static void TogglePopup(Popup* pPopup, const QWidget* pButton) {
        if (pPopup == nullptr || pButton == nullptr) return;
        if (pPopup->isVisible()) {
            pPopup->hide();
            return;
        }
        const QPoint at = pButton->mapToGlobal(QPoint(0, 0));
        pPopup->ShowAt(at.x(), at.y());
    }
    // Claims a new "<folder>/<stem><ext>" (StorageFileName.h); when that
    // fails, an error box naming the folder and an empty text.
    QString ReserveCaptureFile(const QString& strFolder, const QString& strStem, const QString& strExt);
    // The error box of a folder where no new file could be made.
    void SayNoCaptureFile(const QString& strFolder);
    // What hPlay shows, saved to a new "<folder>/<stem>.bmp" on a worker
    // (the disk may stall), then the folder opened; a failure shows its
    // reason and leaves no file.
    void SaveSnapshot(uint32_t hPlay, const QString& strFolder, const QString& strStem);
    void SaySnapshot(const ShotOutcome& outcome, const QString& strFolder);
    // The file manager on the folder, unless the bar covers the screen.
    void OpenStorageFolder(const QString& strFolder);
    // Hides the bar's popups (the strip; the live bar adds its volume
    // popup).
    virtual void HidePopups();
    // The grid between the bands, while it is in the bar.
    void PlaceGrid();
    // Where the grid lies in the bar (the bars differ in their bottom band).
    virtual QRect GridRect(const QRect& client) const;
    // Full screen keeps the controls while this holds (a message box open;
    // a bar may add its own dialogs).
    virtual bool HoldsControls() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QString m_strSpeed;
    // Rows of the button band (BarButtonRows), set by the derived bar's
    // layout before it places the grid.
    int m_nButtonRows = 1;

private:
    void EnterFullScreen();
    void LeaveFullScreen();
    void ReturnGrid();
    QRect ScreenRect() const;

    // Declared before the strip: destroyed after it.
    std::unique_ptr<CSplitScreenPanel> m_pGrid;
    std::unique_ptr<CLayoutPopupPanel> m_pLayoutPopup;
    QPointer<QWidget> m_pMainPanel;
    const int m_nViewMode;
    CSkinButton* m_pBtnFullScreen = nullptr;  // the derived bar's control
    // Full-screen state.
    BYTE m_bOverBands = 0;
    uint64_t m_dwSwitchTick = 0;
    QRect m_rcNormal;  // the bar's place in the main panel
    QTimer m_timerFullScreen;
};
