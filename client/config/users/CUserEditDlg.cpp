/*
 * Builds the dialog's controls in the constructor, fills and locks them by mode in OnInitDialog,
 * and on OK checks the password fields and the name before BuildRecord assembles the SDK record.
 * Send copies that record into shared storage for a device task, which calls ORV_Net_UserAdd or
 * ORV_Net_UserModify and then wipes its copy's password. When the coroutine resumes with the
 * outcome, it either ends the dialog with IDOK or shows the error code. Password text is cleared
 * from both edits in OnOK and again in the destructor.
 */
#include "CUserEditDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <memory>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CTextTable.h"
#include "DeviceFlow.h"
#include "NetGate.h"
#include "DialogUnits.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/DialogControls.h"

namespace {
// Control ids of the labels.
enum : int {
    IDC_NAME_LABEL = 2101,
    IDC_LEVEL_LABEL = 2102,
    IDC_REMARK_LABEL = 2103,
    IDC_PASSWORD_LABEL = 2104,
    IDC_CONFIRM_LABEL = 2105,
    IDC_STATE_LABEL = 2106,
};
// Byte counts handed to AddEdit for the name, password and confirmation edits, and for the remark;
// each is one below the 32- and 64-byte fields that these texts fill in the account record.
constexpr int kTextBytes = 31;
constexpr int kRemarkBytes = 63;
}  // namespace

CUserEditDlg::CUserEditDlg(int iDevIndex, QWidget* pParent) : CLangDialog(IDD, pParent), m_iDevIndex(iDevIndex) {
    setWindowTitle(QStringLiteral("添加新用户"));
    setFixedSize(DluToPxX(190), DluToPxY(138));
    AddStatic(this, IDC_NAME_LABEL, QStringLiteral("用户名："), 12, 10, 56, 12);
    m_editName = AddEdit(this, 203, 70, 10, 108, 12, kTextBytes);
    AddStatic(this, IDC_LEVEL_LABEL, QStringLiteral("用户级别："), 12, 28, 56, 12);
    m_comboLevel = new CAutoWidthComboBox(this);
    PlaceCtrl(m_comboLevel, 1343, 70, 28, 108, 13);
    AddStatic(this, IDC_REMARK_LABEL, QStringLiteral("备注："), 12, 46, 56, 12);
    m_editRemark = AddEdit(this, 1344, 70, 46, 108, 12, kRemarkBytes);
    AddStatic(this, IDC_PASSWORD_LABEL, QStringLiteral("密码："), 12, 64, 56, 12);
    m_editPassword = AddEdit(this, 275, 70, 64, 108, 12, kTextBytes);
    m_editPassword->setEchoMode(QLineEdit::Password);
    AddStatic(this, IDC_CONFIRM_LABEL, QStringLiteral("确认密码："), 12, 82, 56, 12);
    m_editConfirm = AddEdit(this, 1349, 70, 82, 108, 12, kTextBytes);
    m_editConfirm->setEchoMode(QLineEdit::Password);
    AddStatic(this, IDC_STATE_LABEL, QStringLiteral("状态："), 12, 100, 56, 12);
    m_staticState = AddStatic(this, 1060, QString(), 70, 100, 108, 12);
    m_btnOK = AddOkButton(this, QStringLiteral("确定"), 70, 118);
    m_btnCancel = AddCancelButton(this, QStringLiteral("取消"), 128, 118);
}

CUserEditDlg::~CUserEditDlg() { WipePasswords(); }

void CUserEditDlg::SetMode(int iMode, ORV_Net_UserInfo_t* pUser) {
    m_iMode = iMode;
    m_pUser = pUser;
}

BOOL CUserEditDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    CTextTable* texts = CTextTable::GetInstance();
    QString text;
    // Levels 0 and 1 are stored as item data, so findData below matches the account's dwLevel by
    // value; a level other than these leaves index 0 selected.
    m_comboLevel->addItem(texts->UserLevelText(text, 0), 0);
    m_comboLevel->addItem(texts->UserLevelText(text, 1), 1);
    m_comboLevel->setCurrentIndex(0);
    if (m_pUser != nullptr) {
        m_editName->setText(CGbkCodec::ToUnicode(m_pUser->szUserName));
        uint32_t level = m_pUser->dwLevel;  // packed fields: copied, never referenced
        int found = m_comboLevel->findData(static_cast<int>(level));
        if (found >= 0) m_comboLevel->setCurrentIndex(found);
        m_editRemark->setText(CGbkCodec::ToUnicode(m_pUser->szRemark));
        uint32_t state = m_pUser->dwState;
        m_staticState->setText(texts->UserStateText(text, static_cast<int>(state)));
    }
    // Any mode other than 1 or 2 takes the add caption 913 and leaves every field editable.
    switch (m_iMode) {
        case 1:
            setWindowTitle(LangText(914));
            m_editName->setEnabled(false);
            break;
        case 2:
            setWindowTitle(LangText(915));
            m_editName->setEnabled(false);
            m_comboLevel->setEnabled(false);
            m_editRemark->setEnabled(false);
            break;
        default:
            setWindowTitle(LangText(913));
            break;
    }
    (m_iMode == 0 ? m_editName : m_editPassword)->setFocus();
    return TRUE;
}

bool CUserEditDlg::BuildRecord(ORV_Net_UserInfo_t* pRecord) const {
    // Zeroing first means mode 0 sends zeros in every field the dialog does not fill. In modes 1
    // and 2, the copy of *m_pUser brings its password field too, but the password write at the end
    // overwrites it.
    std::memset(pRecord, 0, sizeof(*pRecord));
    if (m_iMode != 0) {
        if (m_pUser == nullptr) return false;
        std::memcpy(pRecord, m_pUser, sizeof(*pRecord));
    } else {
        CGbkCodec::FromUnicode(m_editName->text(), pRecord->szUserName);
    }
    // Mode 2 keeps the level and remark copied from *m_pUser; modes 0 and 1 take them from the
    // combo and the remark edit.
    if (m_iMode != 2) {
        if (m_comboLevel->currentIndex() < 0) return false;
        pRecord->dwLevel = static_cast<uint32_t>(m_comboLevel->currentData().toInt());
        CGbkCodec::FromUnicode(m_editRemark->text(), pRecord->szRemark);
    }
    CGbkCodec::FromUnicode(m_editPassword->text(), pRecord->szPassword);
    return true;
}

void CUserEditDlg::OnOK() {
    // Checks run in this order, so two empty fields report text 208 before any mismatch or missing
    // name is looked at.
    if (m_editPassword->text().isEmpty() || m_editConfirm->text().isEmpty()) {
        CMsgBox::ShowText(this, 208, MB_ICONINFORMATION);
        return;
    }
    if (m_editPassword->text() != m_editConfirm->text()) {
        CMsgBox::ShowText(this, 916, MB_ICONERROR);
        return;
    }
    if (m_iMode == 0 && m_editName->text().isEmpty()) {
        CMsgBox::ShowText(this, 207, MB_ICONINFORMATION);
        return;
    }
    ORV_Net_UserInfo_t record;
    // A false BuildRecord returns without a message; the partly built record is zeroed and the
    // password edits keep their text.
    if (!BuildRecord(&record)) {
        SecureZero(&record, sizeof(record));
        return;
    }
    uint32_t login = 0;
    // An index outside the device slots leaves the login handle at 0 instead of reading past
    // stDevice.
    if (m_iDevIndex >= 0 && m_iDevIndex < kDeviceCount)
        login = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    // Send receives its own copy of the record; the local one and both edits are wiped as soon as
    // Send returns control here.
    Send(login, record);
    // The password has done its work either way; a retry is typed again.
    SecureZero(record.szPassword, sizeof(record.szPassword));
    WipePasswords();
}

Action CUserEditDlg::Send(uint32_t hLogin, ORV_Net_UserInfo_t record) {
    // The record carries the password: the worker's copy is wiped there.
    auto sent = std::make_shared<ORV_Net_UserInfo_t>(record);
    SecureZero(record.szPassword, sizeof(record.szPassword));
    // The mode is read before suspending and captured by value, so the call the worker makes is
    // fixed when the task starts.
    const bool bAdd = m_iMode == 0;
    auto work = [hLogin, sent, bAdd] {
        const bool ok =
            bAdd ? NetCall<ORV_Net_UserAdd>(hLogin, sent.get()) : NetCall<ORV_Net_UserModify>(hLogin, sent.get());
        SecureZero(sent->szPassword, sizeof(sent->szPassword));
        return Outcome(ok);
    };
    const NetOutcome outcome = co_await OnDevice<NetOutcome>(
        std::move(work),
        hLogin);
    // A refusal shows the error code from the outcome and leaves the dialog open; only success
    // ends it with IDOK.
    if (!outcome.bOk) co_return (void)CMsgBox::ShowError(this, outcome.dwError);
    EndDialog(IDOK);
}

void CUserEditDlg::WipePasswords() {
    m_editPassword->clear();
    m_editConfirm->clear();
}
