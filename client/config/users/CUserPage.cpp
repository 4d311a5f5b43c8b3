/*
 * Lists the device's user accounts, shows the current row's details, and enables the add, modify,
 * delete and kick buttons from the logged-in user's role and the account's state. Load reads the
 * whole account table once and fills rows that hold indexes into m_accounts. LoadSelection then
 * reads the table again and takes the chosen account, as the device has it now, into m_shown. Each
 * button handler acts only on that fresh copy through CurrentAccount and re-checks GateFor before
 * calling. Add and modify go through the edit dialog, delete and kick through SendName, and each
 * success reloads the page.
 */
#include "CUserPage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <cstring>
#include <memory>

#include "CBlockBinding.h"
#include "CByteReader.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "DeviceRecord.h"
#include "UserEditLauncher.h"
#include "controls/CAutoWidthComboBox.h"

namespace {
// The account record.
constexpr size_t kRecordSize = 140, kName = 0, kNameSize = 32, kPassword = 32, kPasswordSize = 32, kRemark = 64,
                 kRemarkSize = 64, kLevel = 128, kState = 136;
// The table read holds 32 records of 140 bytes, 4480 bytes in all; slots the device leaves
// unwritten stay zeroed, and their names are empty.
constexpr int kAccounts = 32;
// Values of the state field at kState that GateFor tells apart.
constexpr uint32_t kOnline = 1, kLoggedIn = 2;

// The name of a record, up to its NUL within its field.
std::string NameOf(const CUserPage::Account& account) {
    const char* name = reinterpret_cast<const char*>(account.data() + kName);
    // Bounded by the 32-byte field, so a name with no NUL in its field is cut at 32 bytes instead
    // of running into the password.
    return std::string(name, strnlen(name, kNameSize));
}

int32_t I32At(const CUserPage::Account& account, size_t offset) {
    // The reader is limited to the bytes left after offset; for kState at 136 that is the record's
    // last 4 bytes.
    return CByteReader(account.data() + offset, account.size() - offset).I32();
}
}  // namespace

CUserPage::CUserPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    m_pList = Add<QTreeWidget>(214, 7, 7, 380, 300);
    m_pList->setRootIsDecorated(false);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setColumnCount(3);
    m_pAdd = AddActionButton(1012, QStringLiteral("添加"), 7, 315);
    m_pModify = AddActionButton(1013, QStringLiteral("修改"), 63, 315);
    m_pDelete = AddActionButton(1014, QStringLiteral("删除"), 119, 315);
    m_pKick = AddActionButton(1015, QStringLiteral("踢除"), 175, 315);

    AddGroup(263, QStringLiteral("用户信息"), 395, 7, 166, 100);
    AddLabel(262, QStringLiteral("用户名："), 405, 25, 40);
    m_pName = Add<QLineEdit>(203, 450, 22, 100, 14);
    AddLabel(427, QStringLiteral("级别："), 405, 45, 40);
    m_pLevel = Add<CAutoWidthComboBox>(1343, 450, 42, 100, 14);
    AddLabel(428, QStringLiteral("备注："), 405, 65, 40);
    m_pRemark = Add<QLineEdit>(1344, 450, 62, 100, 14);
    AddLabel(429, QStringLiteral("状态："), 405, 85, 40);
    m_pState = AddLabel(1060, QString(), 450, 85, 100);
    // Shown, never edited here; read-only keeps them readable.
    m_pName->setReadOnly(true);
    m_pRemark->setReadOnly(true);
    m_pLevel->setEnabled(false);

    // A new current row reads the table again through ShowSelection. Load blocks the list's
    // signals while it rebuilds rows, so its own row changes do not fire this.
    connect(m_pList, &QTreeWidget::currentItemChanged, this, [this] { ShowSelection(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pModify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_pKick, &QPushButton::clicked, this, [this] { OnKick(); });
}

void CUserPage::InitPage() {
    m_pList->setHeaderLabels({LangText(908), LangText(909), LangText(910)});
    m_pList->setColumnWidth(0, 120);
    m_pList->setColumnWidth(1, 120);
    m_pList->header()->setStretchLastSection(true);
    QString text;
    for (int level : {0, 1}) m_pLevel->addItem(CTextTable::GetInstance()->UserLevelText(text, level), level);
    m_pLevel->setCurrentIndex(0);
    // Before any account is read, only bAdd can be set, and only for an administrator.
    ApplyGate(nullptr);
}

bool CUserPage::IsOwn(const Account& account) const {
    const DeviceRecord& dev = Device();
    // Matched against the user name of the device's login record, bounded by that array's size.
    return NameOf(account) == std::string(dev.szUserName, strnlen(dev.szUserName, sizeof(dev.szUserName)));
}

// Example: for an administrator viewing guest in state 1, this sets only bAdd and bKick; in state
// 2 only bAdd; in state 0, bAdd, bModify and bDelete. The names admin and netuser never get
// bDelete: bModify unless their state is 0, and bKick only while online.
CUserPage::Gate CUserPage::GateFor(const Account* pAccount) const {
    Gate gate;
    // For a non-administrator, this branch sets only bModify, and only for the own account.
    if (!IsAdmin()) {
        gate.bModify = pAccount != nullptr && IsOwn(*pAccount);
        return gate;
    }
    gate.bAdd = true;
    if (pAccount == nullptr) return gate;
    auto state = static_cast<uint32_t>(I32At(*pAccount, kState));
    std::string name = NameOf(*pAccount);
    if (IsOwn(*pAccount)) {
        gate.bModify = true;
    } else if (name == "admin" || name == "netuser") {
        gate.bModify = state != 0;
        gate.bKick = state == kOnline;
    } else if (state == kOnline) {
        gate.bKick = true;
    } else if (state != kLoggedIn) {
        gate.bModify = true;
        gate.bDelete = true;
    }
    return gate;
}

void CUserPage::ApplyGate(const Account* pAccount) {
    Gate gate = GateFor(pAccount);
    m_pAdd->setEnabled(gate.bAdd);
    m_pModify->setEnabled(gate.bModify);
    m_pDelete->setEnabled(gate.bDelete);
    m_pKick->setEnabled(gate.bKick);
}

Flow<bool> CUserPage::ReadAccounts(std::vector<Account>* pAccounts) {
    const uint32_t hLogin = LoginHandle();
    // Shared so the buffer stays alive for the worker whatever happens to this coroutine; zeroed
    // so unwritten slots have an empty name.
    auto list = std::make_shared<std::vector<uint8_t>>(kRecordSize * kAccounts, 0);
    auto work = [hLogin, list] {
        const bool read = NetCall<ORV_Net_UserListGet>(hLogin, reinterpret_cast<ORV_Net_UserInfo_t*>(list->data()));
        for (int i = 0; i < kAccounts; ++i)
            SecureZero(list->data() + kRecordSize * static_cast<size_t>(i) + kPassword, kPasswordSize);
        return Outcome(read);
    };
    // The device sends every password: each is wiped on the worker, before
    // the list reaches this thread.
    const bool ok = co_await Call(std::move(work));
    // On failure *pAccounts is left as it was.
    if (!ok) {
        ShowLastError();
        co_return false;
    }
    pAccounts->clear();
    for (int i = 0; i < kAccounts; ++i) {
        Account account{};
        std::memcpy(account.data(), list->data() + kRecordSize * static_cast<size_t>(i), kRecordSize);
        // Slots whose name starts with a NUL are skipped, so indexes into *pAccounts are dense and
        // follow the device's order.
        if (account[kName] != 0) pAccounts->push_back(account);
    }
    co_return true;
}

Flow<> CUserPage::Load() {
    {
        // Clearing with signals blocked keeps currentItemChanged from starting a ShowSelection
        // read in the middle of this reload.
        const QSignalBlocker block(m_pList);
        m_pList->clear();
    }
    // Emptied before the read, so after a failed read no row index can reach an old account.
    m_accounts.clear();
    const bool bRead = co_await ReadAccounts(&m_accounts);
    if (!bRead) co_return ApplyGate(nullptr);
    {
        const QSignalBlocker block(m_pList);
        QString level;
        for (size_t i = 0; i < m_accounts.size(); ++i) {
            const Account& account = m_accounts[i];
            QStringList columns{CGbkCodec::ToUnicode(reinterpret_cast<const char*>(account.data() + kName), kNameSize),
                                CTextTable::GetInstance()->UserLevelText(level, I32At(account, kLevel)),
                                CGbkCodec::ToUnicode(reinterpret_cast<const char*>(account.data() + kRemark), kRemarkSize)};
            auto* row = new QTreeWidgetItem(m_pList, columns);
            // The row keeps its index into m_accounts; LoadSelection turns it back into a name.
            row->setData(0, Qt::UserRole, static_cast<int>(i));
        }
        // Set while signals are still blocked, so the detail read for the first row runs once,
        // from the explicit LoadSelection at the end.
        if (!m_accounts.empty()) m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    if (m_accounts.empty()) co_return ApplyGate(nullptr);
    co_await LoadSelection();
}

Action CUserPage::Refresh() { co_await Load(); }

// Returns the fresh copy in m_shown, not the row's entry in m_accounts. It is null while that read
// is pending or after it failed.
const CUserPage::Account* CUserPage::CurrentAccount() const {
    QTreeWidgetItem* row = m_pList->currentItem();
    if (row == nullptr || !m_bShownFresh) return nullptr;
    return &m_shown;
}

Action CUserPage::ShowSelection() { co_await LoadSelection(); }

Flow<> CUserPage::LoadSelection() {
    QTreeWidgetItem* row = m_pList->currentItem();
    // Cleared before the read, so a button pressed meanwhile finds no account.
    m_bShownFresh = false;
    if (row == nullptr) co_return ApplyGate(nullptr);
    size_t index = static_cast<size_t>(row->data(0, Qt::UserRole).toInt());
    if (index >= m_accounts.size()) co_return ApplyGate(nullptr);
    // The name is taken before suspending, and the account is found again by name, because the
    // second read may hold the accounts in other slots.
    std::string name = NameOf(m_accounts[index]);
    // The account as the device has it now: its state decides the buttons.
    std::vector<Account> fresh;
    const bool bRead2 = co_await ReadAccounts(&fresh);
    if (!bRead2) co_return ApplyGate(nullptr);
    const Account* found = nullptr;
    for (const Account& account : fresh)
        if (NameOf(account) == name) found = &account;
    if (found == nullptr) co_return ApplyGate(nullptr);
    m_shown = *found;
    m_bShownFresh = true;
    m_pName->setText(CGbkCodec::ToUnicode(reinterpret_cast<const char*>(m_shown.data() + kName), kNameSize));
    CBlockBinding::SelectValue(m_pLevel, I32At(m_shown, kLevel));
    m_pRemark->setText(CGbkCodec::ToUnicode(reinterpret_cast<const char*>(m_shown.data() + kRemark), kRemarkSize));
    QString state;
    // The state line and the buttons below both follow the state from this second read.
    m_pState->setText(CTextTable::GetInstance()->UserStateText(state, I32At(m_shown, kState)));
    ApplyGate(&m_shown);
}

bool CUserPage::RunUserDialog(int nMode, Account* pAccount) {
    ORV_Net_UserInfo_t record{};
    // Copies the account's 140 bytes into the SDK record; adding passes null instead of the zeroed
    // record.
    if (pAccount != nullptr) std::memcpy(&record, pAccount->data(), kRecordSize);
    int result = RunUserEditDlg(DevIndex(), nMode, pAccount != nullptr ? &record : nullptr, window());
    // The copy, password field included, is zeroed whatever the dialog returned.
    SecureZero(&record, sizeof(record));
    return result == IDOK;
}

void CUserPage::OnAdd() {
    if (!GateFor(CurrentAccount()).bAdd) return;
    if (RunUserDialog(0, nullptr)) Refresh();
}

void CUserPage::OnModify() {
    const Account* account = CurrentAccount();
    if (account == nullptr || !GateFor(account).bModify) return;
    // The dialog works on a copy, since m_shown can be rewritten by a selection read while it is
    // open. The own account opens in mode 2, password only.
    Account copy = *account;
    if (RunUserDialog(IsOwn(copy) ? 2 : 1, &copy)) Refresh();
}

void CUserPage::OnDelete() {
    const Account* account = CurrentAccount();
    // The confirmation, text 1004, is asked only after the gate allows deleting.
    if (account == nullptr || !GateFor(account).bDelete || !Confirm(LangText(1004))) return;
    // The name goes by value into SendName, so it stays valid after m_shown changes.
    SendName([](uint32_t hLogin, const char* name) { return NetCall<ORV_Net_UserDelete>(hLogin, name); },
             NameOf(*account));
}

void CUserPage::OnKick() {
    const Account* account = CurrentAccount();
    if (account == nullptr || !GateFor(account).bKick) return;
    SendName([](uint32_t hLogin, const char* name) { return NetCall<ORV_Net_UserKick>(hLogin, name); },
             NameOf(*account));
}

// The captureless lambdas from OnDelete and OnKick convert to this function pointer, and the
// worker gets the handle and its own copy of the name. Success reloads the whole table; failure
// shows the last error and leaves the list as it was.
Action CUserPage::SendName(bool (*call)(uint32_t, const char*), std::string strName) {
    auto work2 = [call, hLogin = LoginHandle(), strName] { return Outcome(call(hLogin, strName.c_str())); };
    const bool bCalled = co_await Call(std::move(work2));
    if (!bCalled)
        co_return ShowLastError();
    co_await Load();
}
