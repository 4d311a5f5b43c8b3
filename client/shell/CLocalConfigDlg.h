#pragma once
// The local settings of ORVClient.ini the user may change (template 218):
// the four storage folders, the video buffering and keeping the picture's
// aspect; the language, the stream switch and dropping B-frames sit in
// controls that stay hidden. OK stores them, writes ORVClient.ini, gives
// the player and the network library their new defaults and, when the
// language changed, asks the main window to restart the client
// (UM_RESTART). Cancel changes nothing.
//
// Folders are chosen through the folder dialog service and must lie on a
// local, writable, non-removable disk (else text 854); a folder edit left
// empty keeps the stored folder.
//
// On a screen narrower than the dialog (a large scale factor) the folder
// edits give up width, so that it needs no scrolling.
//
// Life: made on the stack and run modally by the main panel. GUI thread.
#include <array>

#include "CLangDialog.h"

class CAutoWidthComboBox;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLocalConfigDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 218;

    explicit CLocalConfigDlg(QWidget* pParent);
    ~CLocalConfigDlg() override = default;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The folder the browser gave, ending in "/", or an empty text when
    // there was none or it is not on a fixed disk (after text 854).
    QString BrowseForFolder(const QString& strStart);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controls for the dialog's width: what it lacks of the designed
    // one comes off the folder edits; the controls right of them follow.
    void PlaceControls();
    void OnBrowseFolder(int i);
    void OnVideoBufCheck();

    QCheckBox* m_checkVideoBuf;
    QLineEdit* m_editVideoBufNum;
    QCheckBox* m_checkKeepScale;
    QCheckBox* m_checkVideoSwitch;
    QCheckBox* m_checkDropBFrame;
    std::array<QLineEdit*, 4> m_editFolder{};
    std::array<QPushButton*, 4> m_btnBrowse{};
    QGroupBox* m_pFolders;
    QGroupBox* m_pVideo;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
    QLabel* m_staticLanguage;
    CAutoWidthComboBox* m_comboLanguage;
};
