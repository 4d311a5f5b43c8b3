/*
 * Builds the add-device dialog and turns its fields into an entry of the CClientData device table.
 * A search fills the left list from the discovery library, keeping a copy of each online record in
 * m_records with each item holding its index there; picking an item copies that record's texts
 * into the fields. OK checks the required fields, the address and the port, then looks for a slot
 * of the same device (FindSlot), refuses a logged-in one, asks before replacing, or else takes the
 * first free slot, and writes the fields into it. resizeEvent narrows the list when the window is
 * narrower than designed and slides the fields left to match.
 */
#include "CAddDeviceDlg.h"

#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>

#include "CClientData.h"
#include "CDebugLog.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CheckedFormat.h"
#include "controls/CIPAddressCtrl.h"
#include "CMsgBox.h"
#include "controls/CNumEdit.h"
#include "CSkinResources.h"
#include "controls/CSkinTreeCtrl.h"
#include "ColorRef.h"
#include "CTextTable.h"
#include "CWaitCursor.h"
#include "DeviceAddress.h"
#include "DeviceDialogFields.h"
#include "controls/DialogControls.h"
#include "DialogUnits.h"

namespace {
// The labels of the fields: ids 2121.. in row order.
constexpr int IDC_NAME_LABEL = 2121;
// Length limit passed to AddEdit for each free-text edit: name, user, password and serial.
constexpr int kTextBytes = 31;
// Shown when FindFreeSlot finds no free slot.
constexpr UINT kFullText = 2001;
// Shown when the typed port fails IsDevicePort.
constexpr UINT kPortText = 2620;
// The replacement question, formatted with the stored name, address and port of the matched slot.
constexpr UINT kReplaceText = 2630;
// What the device list may give up on a small screen.
constexpr int kListShrink = 80;
// Shown when all four address parts are blank; kPartAddressText is shown when only some are, with
// the typed parts filled in.
constexpr UINT kNoAddressText = 2725;
constexpr UINT kPartAddressText = 2726;
}  // namespace

CAddDeviceDlg::CAddDeviceDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowTitle(QStringLiteral("添加设备"));
    // The template's size; narrower only where the screen asks for it, the
    // list giving up kListShrink pixels at the most (resizeEvent).
    const QSize designed = DesignedSize();
    // Only the width can vary, between the designed size and kListShrink pixels less; the minimum
    // keeps the designed height, so the height stays fixed.
    resize(designed);
    setMaximumSize(designed);
    setMinimumSize(designed - QSize(kListShrink, 0));
    CSkinResources::Init();
    // Clicking it takes a new snapshot (SearchDevices), replacing both the list and m_records.
    m_btnSearch = AddButton(this, 215, QStringLiteral("设备列表（点击搜索设备）"), 7, 7, 146, 14);
    // Dark as the device list: the client's device icons are drawn for it.
    m_tree = new CSkinTreeCtrl(this);
    PlaceCtrl(m_tree, 213, 7, 24, 146, 150);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    QPalette pal = m_tree->palette();
    pal.setColor(QPalette::Base, ColorFromColorRef(CSkinTreeCtrl::kTextBack));
    pal.setColor(QPalette::Text, Qt::white);
    m_tree->setPalette(pal);

    // Labels for the ten field rows start at x 162, right of the list; the edits follow at x 224,
    // one per DeviceFieldRowY row.
    AddDeviceFieldLabels(this, IDC_NAME_LABEL, 162, false);
    m_editName = AddEdit(this, 272, 224, DeviceFieldRowY(0), 150, 12, kTextBytes);
    m_ipAddress = new CIPAddressCtrl(this);
    PlaceCtrl(m_ipAddress, 280, 224, DeviceFieldRowY(1), 150, 12);
    m_editPort = new CNumEdit(this);
    PlaceCtrl(m_editPort, 273, 224, DeviceFieldRowY(2), 150, 12);
    m_editUser = AddEdit(this, 274, 224, DeviceFieldRowY(3), 150, 12, kTextBytes);
    m_editPassword = AddEdit(this, 275, 224, DeviceFieldRowY(4), 150, 12, kTextBytes);
    m_editPassword->setEchoMode(QLineEdit::Password);
    // MAC, versions and version check are read-only: only a picked discovery record fills them.
    m_editMAC = AddReadOnlyEdit(this, 276, 224, DeviceFieldRowY(5), 150, 12);
    m_editSerial = AddEdit(this, 277, 224, DeviceFieldRowY(6), 150, 12, kTextBytes);
    m_editSoftVersion = AddReadOnlyEdit(this, 278, 224, DeviceFieldRowY(7), 150, 12);
    m_editHardVersion = AddReadOnlyEdit(this, 279, 224, DeviceFieldRowY(8), 150, 12);
    m_editVersionCheck = AddReadOnlyEdit(this, 281, 224, DeviceFieldRowY(9), 150, 12);

    AddOkButton(this, QStringLiteral("确定"), 270, 180);
    AddCancelButton(this, QStringLiteral("取消"), 324, 180);
    connect(m_btnSearch, &QPushButton::clicked, this, [this] { SearchDevices(); });
    // Both a change of the current item and a double click refill the fields, so double-clicking
    // the current item brings back values the user had edited.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { ShowSelectedRecord(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { ShowSelectedRecord(); });
}

// The template's 382x200 dialog units in pixels; resizeEvent measures the list's shift against
// this width.
QSize CAddDeviceDlg::DesignedSize() { return {DluToPxX(382), DluToPxY(200)}; }

void CAddDeviceDlg::resizeEvent(QResizeEvent* event) {
    CLangDialog::resizeEvent(event);
    // The list and its button give up what their window lacks of the
    // designed width; the fields right of the list follow its edge.
    QWidget* holder = m_tree->parentWidget();
    // Example: designed width 700 and window width 650 give shift 50 and, from 0, delta 50;
    // widening back to 700 gives shift 0 and delta -50, which undoes it.
    const int shift = std::clamp(DesignedSize().width() - holder->width(), 0, kListShrink);
    const int delta = shift - m_nListShift;
    // Only the change since the last call is applied, so repeated events at the same width move
    // nothing twice.
    if (delta == 0) return;
    m_nListShift = shift;
    // Taken before the list shrinks, so exactly the controls right of its old edge move by delta.
    const int listRight = m_tree->geometry().right();
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->x() > listRight) child->move(child->x() - delta, child->y());
    for (QWidget* left : std::initializer_list<QWidget*>{m_tree, m_btnSearch})
        left->resize(left->width() - delta, left->height());
}

BOOL CAddDeviceDlg::OnInitDialog() {
    CLangDialog::OnInitDialog();
    CClientData::GetInstance()->FlushArpCache();
    m_tree->setIconSize(QSize(16, 16));
    // Defaults for a device typed by hand; the record SearchDevices selects overwrites the port
    // and resets the user.
    m_editPort->SetRange(0, 65535);
    m_editPort->setText(QStringLiteral("8888"));
    m_editUser->setText(QStringLiteral("netuser"));
    // The search runs before the dialog shows, so the fields may already hold the first recorder's
    // details when it appears.
    SearchDevices();
    m_editName->setFocus();
    return TRUE;
}

void CAddDeviceDlg::SearchDevices() {
    CWaitCursor wait;
    m_tree->clear();
    m_records.clear();
    // On a failed search the list and m_records stay empty.
    if (!QS_DevSearch(false, 3000)) return;
    QS_FindHandle_t find = QS_FindDevStatus(QS_TYPE_DVR);
    QS_DevStatus_t record{};
    QIcon icon(CSkinResources::IconPath(323, 16));
    while (QS_FindDevStatusNext(find, &record)) {
        // Offline recorders are skipped, so an item's index is its position in m_records, not in
        // the discovery order.
        if (record.bOnline == 0) continue;
        m_records.push_back(record);
        auto* item = new QTreeWidgetItem(m_tree, QStringList(ReadDiscoveryRecord(record).strName));
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, static_cast<int>(m_records.size() - 1));
    }
    QS_FindDevStatusClose(find);
    // Selecting the first item emits currentItemChanged, which fills the fields from its record.
    if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void CAddDeviceDlg::ShowSelectedRecord() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr) return;
    int index = item->data(0, Qt::UserRole).toInt();
    // An index outside m_records leaves the fields as they are.
    if (index < 0 || index >= static_cast<int>(m_records.size())) return;
    const QS_DevStatus_t& record = m_records[static_cast<size_t>(index)];
    DiscoveryTexts texts = ReadDiscoveryRecord(record);
    m_editName->setText(texts.strName);
    m_ipAddress->SetAddress(texts.strIP);
    m_editPort->setText(QString::number(texts.wPort));
    ShowReadOnlyText(m_editMAC, texts.strMAC);
    m_editSerial->setText(texts.strSerial);
    ShowReadOnlyText(m_editSoftVersion, texts.strSoftVersion);
    ShowReadOnlyText(m_editHardVersion, texts.strHardVersion);
    // Each pick resets the user to the default; a typed password is kept.
    m_editUser->setText(QStringLiteral("netuser"));
    QString check;
    // The version comparison uses the discovery record itself, not a table slot.
    ShowReadOnlyText(m_editVersionCheck, CTextTable::GetInstance()->VersionCheckText(
                                             check, static_cast<DWORD>(CClientData::GetInstance()->CompareRecordVersion(&record))));
}

int CAddDeviceDlg::FindSlot(const QString& strSerial, const QString& strIP, uint16_t wPort) {
    const DeviceRecord* table = CClientData::GetInstance()->stDevice;
    // Only slots that hold a device (a deleted one keeps its capacity
    // record, serial included, but no address).
    auto held = [table](int i) { return table[i].szIP[0] != '\0'; };
    // A serial is the device's own name: it finds the device wherever it
    // moved to. Without one on either side only the address and port tell
    // one device from another (two recorders may share an address behind
    // a forwarding router, each on a port of its own).
    if (!strSerial.isEmpty()) {
        // First pass: a serial match in any held slot wins, wherever its address is.
        for (int i = 0; i < kDeviceCount; ++i)
            if (held(i) && CGbkCodec::ToUnicode(table[i].stCapacity.szSerial) == strSerial) return i;
    }
    for (int i = 0; i < kDeviceCount; ++i) {
        const DeviceRecord& dev = table[i];
        const bool bothSerials = !strSerial.isEmpty() && dev.stCapacity.szSerial[0] != '\0';
        if (held(i) && !bothSerials && CGbkCodec::ToUnicode(dev.szIP) == strIP && dev.wPort == wPort) return i;
    }
    return -1;
}

int CAddDeviceDlg::FindFreeSlot() {
    CClientData* data = CClientData::GetInstance();
    // Free means an empty address, the opposite of FindSlot's held test.
    for (int i = 0; i < kDeviceCount; ++i)
        if (data->stDevice[i].szIP[0] == '\0') return i;
    return -1;
}

bool CAddDeviceDlg::MayReplace(int nSlot) {
    const DeviceRecord& dev = CClientData::GetInstance()->stDevice[nSlot];
    const QString text = FormatText(LangText(kReplaceText), {CGbkCodec::ToUnicode(dev.szDevName),
                                                             CGbkCodec::ToUnicode(dev.szIP), unsigned{dev.wPort}});
    // Only Yes allows the replacement; any other answer refuses it.
    return CMsgBox::Show(this, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CAddDeviceDlg::CheckAddress() {
    // A blank part would be read as 0: "192.168" would be stored as
    // 192.168.0.0, an address nobody typed.
    QStringList typed;
    // firstBlank is the first empty part and typed shows blanks as _; example: parts 192, 168,
    // empty, empty give firstBlank 2 and the text 192.168._._.
    int firstBlank = -1;
    for (int i = 0; i < 4; ++i) {
        const QString part = m_ipAddress->Part(i)->text();
        if (part.isEmpty() && firstBlank < 0) firstBlank = i;
        typed.append(part.isEmpty() ? QStringLiteral("_") : part);
    }
    if (firstBlank < 0) return true;
    if (m_ipAddress->IsBlank())
        CMsgBox::ShowText(this, kNoAddressText, MB_ICONINFORMATION);
    else
        CMsgBox::Show(this, LangFormat(kPartAddressText, {typed.join(QLatin1Char('.'))}), MB_ICONINFORMATION);
    // The focus goes to the first blank part, e.g. the third one in 192.168._._.
    m_ipAddress->Part(firstBlank)->setFocus();
    return false;
}

void CAddDeviceDlg::OnOK() {
    const struct {
        QLineEdit* edit;
        UINT text;
    } required[] = {{m_editName, 965}, {m_editUser, 207}, {m_editPassword, 208}};
    for (const auto& field : required) {
        if (!field.edit->text().isEmpty()) continue;
        CMsgBox::ShowText(this, field.text, MB_ICONINFORMATION);
        return;
    }
    if (!CheckAddress()) return;
    QString ip = m_ipAddress->GetAddress();
    // The edit's range allows 0; IsDevicePort decides which ports are accepted.
    const uint16_t port = PortFromText(m_editPort->text());
    if (!IsDevicePort(port)) {
        CMsgBox::ShowText(this, kPortText, MB_ICONINFORMATION);
        return;
    }
    QString serial = m_editSerial->text();
    // Latin-1 bytes of the address, used only by the traces.
    QByteArray ipText = ip.toLatin1();
    int slot = FindSlot(serial, ip, port);
    if (!serial.isEmpty())
        g_DebugLog.Trace("[TIP]find: SN=%s DevIdx=%d\n", serial.toUtf8().constData(), slot);
    else
        g_DebugLog.Trace("[TIP]find: IP=%s DevIdx=%d\n", ipText.constData(), slot);
    CClientData* data = CClientData::GetInstance();
    // A matched slot that is logged in is refused before any question is asked.
    if (slot >= 0 && data->stDevice[slot].dwLoginHandle != 0) {
        CMsgBox::ShowText(this, 956, MB_ICONINFORMATION);
        return;
    }
    if (slot >= 0 && !MayReplace(slot)) return;
    // With no slot of the same device the first free one is taken; a matched slot the user agreed
    // to replace is kept.
    if (slot < 0) {
        slot = FindFreeSlot();
        g_DebugLog.Trace("[TIP]malloc: IP=%s DevIdx=%d\n", ipText.constData(), slot);
        if (slot < 0) {
            CMsgBox::ShowText(this, kFullText, MB_ICONINFORMATION);
            return;
        }
    }
    // Only the fields below are written; the rest of the slot, such as the capacity record apart
    // from its serial, keeps what it held.
    DeviceRecord& dev = data->stDevice[slot];
    CGbkCodec::FromUnicode(ip, dev.szIP);
    CGbkCodec::FromUnicode(m_editName->text(), dev.szDevName);
    dev.wPort = port;
    CGbkCodec::FromUnicode(m_editUser->text(), dev.szUserName);
    CGbkCodec::FromUnicode(m_editPassword->text(), dev.szPassword);
    CGbkCodec::FromUnicode(m_editMAC->text(), dev.szMAC);
    // An empty serial field stores an empty serial, so a replaced entry's old serial is cleared.
    CGbkCodec::FromUnicode(serial, dev.stCapacity.szSerial);
    // The password now lives only in the record; the edit is cleared before the dialog ends.
    m_editPassword->clear();
    // The caller reads the written slot from m_iDevIndex after IDOK.
    m_iDevIndex = slot;
    EndDialog(IDOK);
}
