/*
 * Registers each viewing window class with the dialog class registry under its class name as text
 * and its template ID. Each entry carries a factory that builds the class under a given parent
 * widget and hands it back as a unique_ptr. Nothing is built here; a window exists only once the
 * registry runs its factory.
 */
#include "ViewDialogClasses.h"

#include "CDialogClassRegistry.h"
#include "CLayoutPopupPanel.h"
#include "live/CLiveViewPanel.h"
#include "local/CLocalPlayPanel.h"
#include "local/CLocalRecSearchDlg.h"
#include "logs/CLogSearchDlg.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchDlg.h"
#include "playback/CRecSearchPanel.h"
#include "CSplitScreenPanel.h"
#include "playback/CTimeLinePanel.h"
#include "CVideoPane.h"
#include "live/CVolumePopupPanel.h"

void RegisterViewDialogClasses(CDialogClassRegistry& registry) {
    // Each entry pairs the class name with the class's own IDD, so the name, the template and the
    // factory stay matched.
    registry.Add(QStringLiteral("CLiveViewPanel"), CLiveViewPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CLiveViewPanel>(p); });
    registry.Add(QStringLiteral("CSplitScreenPanel"), CSplitScreenPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CSplitScreenPanel>(p); });
    registry.Add(QStringLiteral("CVideoPane"), CVideoPane::IDD,
                 [](QWidget* p) { return std::make_unique<CVideoPane>(0, dynamic_cast<CSplitScreenPanel*>(p)); });
    registry.Add(QStringLiteral("CLayoutPopupPanel"), CLayoutPopupPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CLayoutPopupPanel>(p); });
    registry.Add(QStringLiteral("CVolumePopupPanel"), CVolumePopupPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CVolumePopupPanel>(p); });
    // The local playback bar and its record search dialog follow; the remote playback bar, its
    // time line, search panel and dialogs, and the download dialog come after the log search
    // dialog.
    registry.Add(QStringLiteral("CLocalPlayPanel"), CLocalPlayPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CLocalPlayPanel>(p); });
    registry.Add(QStringLiteral("CLocalRecSearchDlg"), CLocalRecSearchDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CLocalRecSearchDlg>(p); });
    registry.Add(QStringLiteral("CLogSearchDlg"), CLogSearchDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CLogSearchDlg>(p); });
    registry.Add(QStringLiteral("CPlayBackPanel"), CPlayBackPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CPlayBackPanel>(p); });
    registry.Add(QStringLiteral("CTimeLinePanel"), CTimeLinePanel::IDD,
                 [](QWidget* p) { return std::make_unique<CTimeLinePanel>(p); });
    registry.Add(QStringLiteral("CRecSearchPanel"), CRecSearchPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CRecSearchPanel>(p); });
    registry.Add(QStringLiteral("CRecSearchDlg"), CRecSearchDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CRecSearchDlg>(p); });
    registry.Add(QStringLiteral("CRecDownloadDlg"), CRecDownloadDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CRecDownloadDlg>(p); });
}
