/*
 * Asks for a new device name when a logged-in device's name clashes with another's, and accepts it
 * only as a non-empty name of at most 31 GBK bytes. Rename reads the device's general block on a
 * device task, lays the name over its first bytes and writes the block back. Only when the write
 * succeeds does it copy the name into the device record and end the dialog with IDOK.
 * ResolveNameClash is the entry point after a login: a unique name passes, a non-administrator is
 * told and logged out, and an administrator gets this dialog and is logged out if it is cancelled.
 */
#include "CRenameDeviceDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CMsgBox.h"
#include "DeviceFlow.h"
#include "NetGate.h"
#include "CheckedFormat.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"
#include "SysTime.h"

namespace {
enum : int {
    IDC_ASK = 2111,
    IDC_OLD_LABEL = 2112,
    IDC_NEW_LABEL = 2113,
};
constexpr uint32_t kGeneralBlockSize = 136;
// The longest name in GBK bytes. The NUL that Rename writes after a name of this length lands at
// index 31, inside the 136-byte block.
constexpr size_t kMaxNameBytes = 31;
}  // namespace

CRenameDeviceDlg::CRenameDeviceDlg(int iDevIndex, QWidget* pParent) : CLangDialog(IDD, pParent), m_iDevIndex(iDevIndex) {
    setWindowTitle(QStringLiteral("修改设备名称"));
    setFixedSize(DluToPxX(200), DluToPxY(100));
    // Two lines for the question: the English one does not fit in one.
    QLabel* ask = AddStatic(this, IDC_ASK, QStringLiteral("不允许该设备与其他设备名称相同，请更改："), 10, 6, 180, 22);
    ask->setWordWrap(true);
    ask->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AddStatic(this, IDC_OLD_LABEL, QStringLiteral("原名称："), 10, 34, 50, 12);
    m_editOldName = AddReadOnlyEdit(this, 273, 62, 34, 128, 12);
    AddStatic(this, IDC_NEW_LABEL, QStringLiteral("新名称："), 10, 52, 50, 12);
    m_editNewName = AddEdit(this, 272, 62, 52, 128, 12, static_cast<int>(kMaxNameBytes));
    m_btnOK = AddOkButton(this, QStringLiteral("确定"), 82, 78);
    AddCancelButton(this, QStringLiteral("取消"), 140, 78);
}

BOOL CRenameDeviceDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // With an index out of range, both edits stay empty; OnOK then returns at once for the same
    // reason.
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return TRUE;
    QString name = CGbkCodec::ToUnicode(CClientData::GetInstance()->stDevice[m_iDevIndex].szDevName);
    m_editOldName->setText(name);
    // The proposal is the old name, an underscore and the tick count, for example "DVR" and 123456
    // give "DVR_123456". When that passes 31 bytes, OnOK refuses it until it is shortened.
    m_editNewName->setText(FormatText(QStringLiteral("%s_%u"), {name, static_cast<unsigned>(OrvTickMs())}));
    m_editNewName->setFocus();
    // Selecting all means the first keystroke replaces the proposal.
    m_editNewName->selectAll();
    return TRUE;
}

void CRenameDeviceDlg::OnOK() {
    if (m_iDevIndex < 0 || m_iDevIndex >= kDeviceCount) return;
    QString name = m_editNewName->text().trimmed();
    if (name.isEmpty()) {
        CMsgBox::ShowText(this, 965, MB_ICONINFORMATION);
        m_editNewName->setFocus();
        return;
    }
    std::optional<std::string> gbk = CGbkCodec::ToGbk(name);
    // ToGbk gives no value when a character has no GBK form. That case and an overlong name both
    // get text 847 and keep the dialog open.
    if (!gbk || gbk->size() > kMaxNameBytes) {
        CMsgBox::ShowText(this, 847, MB_ICONINFORMATION);
        m_editNewName->setFocus();
        return;
    }
    Rename(*gbk);
}

Action CRenameDeviceDlg::Rename(std::string gbk) {
    // The handle is read here on the GUI thread. The task captures copies of the handle and the
    // name, so it touches neither the dialog nor the record.
    const uint32_t hLogin = CClientData::GetInstance()->stDevice[m_iDevIndex].dwLoginHandle;
    // The device's block with the new name over its first bytes, on a
    // device task; the dialog takes no input meanwhile.
    auto work = [hLogin, gbk] {
        uint8_t block[kGeneralBlockSize] = {};
        uint32_t received = 0;
        if (!NetCall<ORV_Net_DevConfigGet>(hLogin, CFG_GENERAL, 0, block, sizeof(block), &received))
            return Outcome(false);
        // Only the name and one NUL are written. Bytes after the NUL keep the device's values,
        // including any tail of a longer old name.
        std::memcpy(block, gbk.data(), gbk.size());
        block[gbk.size()] = 0;
        return Outcome(NetCall<ORV_Net_DevConfigSet>(hLogin, CFG_GENERAL, 0, block, sizeof(block)));
    };
    const NetOutcome outcome = co_await OnDevice<NetOutcome>(std::move(work), hLogin);
    // A failed read or write shows the error box and returns; the record keeps the old name and
    // the dialog stays open.
    if (!outcome.bOk) co_return (void)CMsgBox::ShowError(this, outcome.dwError);
    DeviceRecord& dev = CClientData::GetInstance()->stDevice[m_iDevIndex];
    // The source length includes the NUL, and at most 31 bytes are taken.
    CGbkCodec::CopyField(dev.szDevName, sizeof(dev.szDevName), gbk.c_str(), gbk.size() + 1, kMaxNameBytes);
    EndDialog(IDOK);
}

BOOL CRenameDeviceDlg::ResolveNameClash(int iDevIndex, QWidget* pParent) {
    CClientData* data = CClientData::GetInstance();
    if (data->IsNameUnique(iDevIndex)) return TRUE;
    if (!data->IsAdminUser(iDevIndex)) {
        CMsgBox::ShowText(pParent, 997, MB_ICONERROR);
        data->StartLogout(iDevIndex, TRUE, pParent, nullptr, {});
        return FALSE;
    }
    CRenameDeviceDlg dlg(iDevIndex, pParent);
    // The dialog ends with IDOK after Rename's write succeeds; any other end logs the device out
    // again.
    if (dlg.DoModal() == IDOK) return TRUE;
    data->StartLogout(iDevIndex, TRUE, pParent, nullptr, {});
    return FALSE;
}
