/*
 * Builds the local-settings dialog from dialog-unit positions, loads it from CClientData in
 * OnInitDialog and writes it back in OnOK. Each folder row's browse button calls OnBrowseFolder,
 * which takes the folder from BrowseForFolder only when that is not empty. Resizing goes through
 * PlaceControls, which places the controls again for the current width. The video-buffer check
 * enables its count field through OnVideoBufCheck.
 */
#include "CLocalConfigDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "NetGate.h"
#include "controls/CAutoWidthComboBox.h"
#include "CClientData.h"
#include "CFileDialogs.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"
#include "FixedDiskCheck.h"
#include "MainWindow.h"
#include "MessageDelivery.h"
#include "UserMessages.h"

namespace {
// Ids for the group boxes and labels, counting up from 2150: IDC_RECORD_LABEL is 2151 and
// IDC_VIDEO_GROUP is 2155.
enum : int {
    IDC_FOLDER_GROUP = 2150,
    IDC_RECORD_LABEL,
    IDC_SNAPSHOT_LABEL,
    IDC_PLAYBACK_LABEL,
    IDC_DOWNLOAD_LABEL,
    IDC_VIDEO_GROUP,
};
// Folder row n sits 18 dialog units below row n-1, so rows 0 to 3 lie at 20, 38, 56 and 74.
constexpr int RowY(int n) { return 20 + n * 18; }
// The template's size, and what the folder edits may give up of theirs.
QSize DesignedSize() { return {DluToPxX(350), DluToPxY(194)}; }
// The minimum width is the designed width less 60 dialog units; PlaceControls takes all of that
// loss from the folder edits and group boxes.
constexpr int kEditsGiveDlu = 60;
}  // namespace

CLocalConfigDlg::CLocalConfigDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("本地配置"));
    resize(DesignedSize());
    setMaximumSize(DesignedSize());
    setMinimumSize(DesignedSize() - QSize(DluToPxX(kEditsGiveDlu), 0));
    m_pFolders = new QGroupBox(QStringLiteral("存储路径"), this);
    PlaceCtrl(m_pFolders, IDC_FOLDER_GROUP, 7, 6, 336, 90);
    const struct {
        int nLabel;
        const char* text;
    } rows[] = {{IDC_RECORD_LABEL, "录像文件："},
                {IDC_SNAPSHOT_LABEL, "监控截图："},
                {IDC_PLAYBACK_LABEL, "回放截图："},
                {IDC_DOWNLOAD_LABEL, "下载文件："}};
    // The edits get ids 340 to 343 and the browse buttons 344 to 347; i is captured by value, so
    // each button opens its own row.
    for (int i = 0; i < 4; ++i) {
        AddStatic(this, rows[i].nLabel, QString::fromUtf8(rows[i].text), 15, RowY(i), 82, 12);
        m_editFolder[static_cast<size_t>(i)] = AddEdit(this, 340 + i, 98, RowY(i), 208, 12);
        m_btnBrowse[static_cast<size_t>(i)] = AddButton(this, 344 + i, QStringLiteral("..."), 310, RowY(i), 26, 12);
        connect(m_btnBrowse[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { OnBrowseFolder(i); });
    }
    m_pVideo = new QGroupBox(QStringLiteral("视频显示"), this);
    PlaceCtrl(m_pVideo, IDC_VIDEO_GROUP, 7, 102, 336, 58);
    m_checkVideoBuf = AddCheck(this, 351, QStringLiteral("设置视频缓存帧数："), 15, 116, 110, 12);
    m_editVideoBufNum = AddEdit(this, 352, 128, 116, 40, 12);
    // Allows up to four digits or an empty field; OnOK turns an empty field into 0 through toInt.
    m_editVideoBufNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_editVideoBufNum));
    // Starts disabled; OnInitDialog sets the check and then enables the field through
    // OnVideoBufCheck.
    m_editVideoBufNum->setEnabled(false);
    m_checkKeepScale = AddCheck(this, 353, QStringLiteral("视频显示维持长宽比例"), 15, 134, 250, 12);
    m_checkVideoSwitch = AddCheck(this, 354, QStringLiteral("双码流自动切换"), 170, 134, 150, 12);
    m_checkDropBFrame = AddCheck(this, 355, QStringLiteral("解码时丢弃B帧（可提高解码效率）"), 170, 134, 170, 12);
    m_staticLanguage = AddStatic(this, 433, QStringLiteral("语言/Language："), 170, 116, 70, 12);
    m_comboLanguage = new CAutoWidthComboBox(this);
    PlaceCtrl(m_comboLanguage, 445, 242, 116, 90, 13);
    // Hidden, yet OnInitDialog still fills them and OnOK reads them back into the settings.
    for (QWidget* hidden : {static_cast<QWidget*>(m_checkVideoSwitch), static_cast<QWidget*>(m_checkDropBFrame),
                            static_cast<QWidget*>(m_staticLanguage), static_cast<QWidget*>(m_comboLanguage)})
        hidden->hide();
    m_btnOK = AddOkButton(this, QStringLiteral("确定"), 236, 172);
    m_btnCancel = AddCancelButton(this, QStringLiteral("取消"), 293, 172);
    // clicked fires only on user clicks, not on setChecked, which is why OnInitDialog calls
    // OnVideoBufCheck itself.
    connect(m_checkVideoBuf, &QCheckBox::clicked, this, [this] { OnVideoBufCheck(); });
}

void CLocalConfigDlg::resizeEvent(QResizeEvent* event) {
    CLangDialog::resizeEvent(event);
    PlaceControls();
}

void CLocalConfigDlg::PlaceControls() {
    // How much the dialog lacks of its designed width, never negative: a designed 700 pixels shown
    // at 640 gives 60, taken off the group boxes and edits while the controls to their right move
    // left by 60.
    const int narrower = std::max(0, DesignedSize().width() - width());
    m_pFolders->setGeometry(DluRect(7, 6, 336, 90).adjusted(0, 0, -narrower, 0));
    m_pVideo->setGeometry(DluRect(7, 102, 336, 58).adjusted(0, 0, -narrower, 0));
    for (int i = 0; i < 4; ++i) {
        const auto n = static_cast<size_t>(i);
        m_editFolder[n]->setGeometry(DluRect(98, RowY(i), 208, 12).adjusted(0, 0, -narrower, 0));
        m_btnBrowse[n]->setGeometry(DluRect(310, RowY(i), 26, 12).translated(-narrower, 0));
    }
    m_staticLanguage->setGeometry(DluRect(170, 116, 70, 12).translated(-narrower, 0));
    m_comboLanguage->setGeometry(DluRect(242, 116, 90, 13).translated(-narrower, 0));
    m_btnOK->setGeometry(DluRect(236, 172, 50, 14).translated(-narrower, 0));
    m_btnCancel->setGeometry(DluRect(293, 172, 50, 14).translated(-narrower, 0));
}

BOOL CLocalConfigDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    CClientData* data = CClientData::GetInstance();
    // Item data 0 and 1 are the language values matched against LanguageType; an unmatched value
    // leaves the first item chosen.
    m_comboLanguage->addItem(QStringLiteral("简体中文"), 0);
    m_comboLanguage->addItem(QStringLiteral("English"), 1);
    m_comboLanguage->setCurrentIndex(0);
    int current = m_comboLanguage->findData(data->LanguageType);
    if (current >= 0) m_comboLanguage->setCurrentIndex(current);
    QString folders[4];
    data->GetStorageDirs(folders[0], folders[1], folders[2], folders[3]);
    for (size_t i = 0; i < 4; ++i) m_editFolder[i]->setText(folders[i]);
    m_editVideoBufNum->setText(QString::number(data->VideoBufNum));
    m_checkVideoBuf->setChecked(data->VideoBuf != 0);
    OnVideoBufCheck();
    m_checkKeepScale->setChecked(data->KeepScale != 0);
    m_checkVideoSwitch->setChecked(data->VideoSwitch != 0);
    m_checkDropBFrame->setChecked(data->DropBFrame != 0);
    return TRUE;
}

void CLocalConfigDlg::OnVideoBufCheck() { m_editVideoBufNum->setEnabled(m_checkVideoBuf->isChecked()); }

QString CLocalConfigDlg::BrowseForFolder(const QString& strStart) {
    QString folder = CFileDialogs::ChooseFolder(this, LangText(853), strStart);
    if (folder.isEmpty()) return {};
    // A folder off a fixed disk gives a message and an empty result, so OnBrowseFolder keeps the
    // edit's text.
    if (!IsFixedDiskFolder(folder)) {
        CMsgBox::ShowText(this, 854, MB_ICONINFORMATION);
        return {};
    }
    // Stored folders end in a slash: "/data/rec" becomes "/data/rec/", while "/data/rec/" is
    // returned as it is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void CLocalConfigDlg::OnBrowseFolder(int i) {
    QLineEdit* edit = m_editFolder[static_cast<size_t>(i)];
    QString folder = BrowseForFolder(edit->text());
    if (!folder.isEmpty()) edit->setText(folder);
}

void CLocalConfigDlg::OnOK() {
    // With no language item chosen, OK does nothing and the dialog stays open.
    if (m_comboLanguage->currentIndex() < 0) return;
    CClientData* data = CClientData::GetInstance();
    int language = m_comboLanguage->currentData().toInt();
    // restart also decides at the end whether UM_RESTART goes to the main window.
    bool restart = language != data->LanguageType;
    // The running program keeps its language; the restart (or, when it is
    // put off, the next start) reads the new one from the settings.
    if (restart) data->LanguageType = language;
    // An emptied field keeps its folder: "" would become the root folder.
    QString folders[4];
    data->GetStorageDirs(folders[0], folders[1], folders[2], folders[3]);
    for (size_t i = 0; i < 4; ++i) {
        // Surrounding spaces are dropped, so a field of only spaces counts as empty and keeps the
        // stored folder.
        QString typed = m_editFolder[i]->text().trimmed();
        if (!typed.isEmpty()) folders[i] = typed;
    }
    data->SetStorageDirs(folders[0], folders[1], folders[2], folders[3]);
    data->VideoBuf = m_checkVideoBuf->isChecked() ? 1 : 0;
    // With buffering off the stored count is 0, whatever the field holds.
    data->VideoBufNum = data->VideoBuf != 0 ? m_editVideoBufNum->text().toInt() : 0;
    data->KeepScale = m_checkKeepScale->isChecked() ? 1 : 0;
    data->VideoSwitch = m_checkVideoSwitch->isChecked() ? 1 : 0;
    data->DropBFrame = m_checkDropBFrame->isChecked() ? 1 : 0;
    // The drop-B-frame choice goes to the network library at once, not only into the settings.
    NetCall<ORV_Net_RealPlayBFrameThrow>(0, data->DropBFrame != 0);
    // Saved before the defaults are applied and before the restart request is sent.
    data->SaveConfig();
    data->ApplyDisplayDefaults();
    if (restart) SendUserMessage(GetAppMainWindow(), UM_RESTART);
    EndDialog(IDOK);
}
