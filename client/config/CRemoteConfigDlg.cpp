#include "CRemoteConfigDlg.h"

#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CRemoteConfigPage.h"
#include "CSkinResources.h"
#include "CheckedFormat.h"
#include "ConfigDialogLayout.h"
#include "ConfigPageClasses.h"
#include "CtrlId.h"
#include "DialogUnits.h"
#include "controls/CFlatButton.h"

namespace {
// The tree's icons: the four roots, then every page and node.
constexpr int kIcons[] = {489, 490, 486, 485, 493};
constexpr int kPageIcon = 4;
// Item data of a page item: its template id (roots and nodes carry 0).
constexpr int kIddRole = Qt::UserRole;

QFrame* EtchedFrame(QWidget* parent, int id, const QRect& rect) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    SetCtrlId(frame, id);
    frame->setGeometry(rect);
    return frame;
}

// Shrinks a template rectangle by 2 pixels on every side, as pages and the
// tree sit inside their frames.
QRect Inside(const QRect& rect) { return rect.adjusted(2, 2, -2, -2); }
}  // namespace

CRemoteConfigDlg::CRemoteConfigDlg(QWidget* pParent) : CConfigPage(IDD, pParent) {
    setWindowTitle(QStringLiteral("远程配置"));
    // Smaller than designed where the screen wants it (ConfigDialogLayout).
    resize(ConfigDialogDesignedSize());
    setMinimumSize(ConfigDialogMinimumSize());
    setMaximumSize(ConfigDialogDesignedSize());
    const ConfigDialogPlaces places = ConfigDialogLayout(ConfigDialogDesignedSize());
    m_pTreeFrame = EtchedFrame(this, 370, places.rcTreeFrame);
    m_pTitle = new CFlatButton(this);
    SetCtrlId(m_pTitle, 356);
    m_pTitle->setFocusPolicy(Qt::NoFocus);
    m_pPageFrame = EtchedFrame(this, 358, places.rcPageFrame);
    m_pTree = new QTreeWidget(this);
    SetCtrlId(m_pTree, 213);
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setIconSize(QSize(16, 16));
    // The template's narrow tree: little indentation leaves room for names.
    m_pTree->setIndentation(12);
    // Pages take the page area's size: in a smaller one than designed,
    // what does not act on the page scrolls above its buttons.
    m_pStack = new QStackedWidget(this);
    PlaceControls();
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnCurrentItemChanged(item); });
}

void CRemoteConfigDlg::PlaceControls() {
    const ConfigDialogPlaces places = ConfigDialogLayout(size(), m_nTreeLeast);
    m_pTreeFrame->setGeometry(places.rcTreeFrame);
    m_pTree->setGeometry(Inside(places.rcTreeFrame));
    m_pTitle->setGeometry(places.rcTitle);
    m_pPageFrame->setGeometry(places.rcPageFrame);
    m_pStack->setGeometry(Inside(places.rcPageFrame));
}

void CRemoteConfigDlg::resizeEvent(QResizeEvent* event) {
    CConfigPage::resizeEvent(event);
    PlaceControls();
}

CRemoteConfigDlg::~CRemoteConfigDlg() { ShutdownPages(); }

BOOL CRemoteConfigDlg::OnInitDialog() {
    CConfigPage::OnInitDialog();
    CSkinResources::Init();
    const DeviceRecord& dev = CClientData::GetInstance()->stDevice[m_iDevIndex % kDeviceCount];
    setWindowTitle(FormatText(QStringLiteral("%s [%s]"), {windowTitle(), CGbkCodec::ToUnicode(dev.szDevName)}));
    BuildTree();
    // In less room than designed the tree keeps its names whole.
    m_nTreeLeast = TreeNeeds();
    setMinimumSize(ConfigDialogMinimumSize(m_nTreeLeast));
    PlaceControls();
    // The first root passes the selection to device parameters, which loads
    // now, before the dialog is first shown.
    m_pTree->setCurrentItem(m_pTree->topLevelItem(0));
    return TRUE;
}

int CRemoteConfigDlg::TreeNeeds() const {
    const QFontMetrics metrics(m_pTree->font());
    // An item's icon and text come after one indentation per level (the
    // roots' included) and keep a few pixels beside them.
    const int beside = 3 * m_pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pTree) + 8;
    int widest = 0;
    for (QTreeWidgetItemIterator it(m_pTree); *it != nullptr; ++it) {
        int levels = 1;
        for (const QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) ++levels;
        widest = std::max(widest, levels * m_pTree->indentation() + m_pTree->iconSize().width() + beside +
                                      metrics.horizontalAdvance((*it)->text(0)));
    }
    // The frame round the tree: its own frame, the 2 pixels it sits inside.
    return widest + m_pTree->verticalScrollBar()->sizeHint().width() + 2 * m_pTree->frameWidth() + 4;
}

QTreeWidgetItem* CRemoteConfigDlg::AddRoot(UINT nTextId, int nImage) {
    auto* item = new QTreeWidgetItem(m_pTree, QStringList(LangText(nTextId)));
    item->setIcon(0, QIcon(CSkinResources::IconPath(kIcons[nImage], 16)));
    return item;
}

QTreeWidgetItem* CRemoteConfigDlg::AddNode(QTreeWidgetItem* pParent, UINT nTextId) {
    auto* item = new QTreeWidgetItem(pParent, QStringList(LangText(nTextId)));
    item->setIcon(0, QIcon(CSkinResources::IconPath(kIcons[kPageIcon], 16)));
    return item;
}

void CRemoteConfigDlg::AddPage(QTreeWidgetItem* pParent, UINT nIDD, UINT nTextId) {
    const ConfigPageClass* cls = FindConfigPageClass(nIDD);
    if (cls == nullptr) return;
    CRemoteConfigPage* page = cls->make(static_cast<BYTE>(m_iDevIndex), m_pStack);
    page->Create();
    m_pStack->addWidget(page);
    m_pages.push_back(page);
    QTreeWidgetItem* item = AddNode(pParent, nTextId);
    item->setData(0, kIddRole, nIDD);
}

void CRemoteConfigDlg::BuildTree() {
    QTreeWidgetItem* system = AddRoot(721, 0);
    AddPage(system, 343, 722);
    AddPage(system, 355, 723);
    AddPage(system, 344, 801);
    AddPage(system, 504, 802);
    AddPage(system, 506, 803);
    AddPage(system, 353, 725);
    system->setExpanded(true);

    QTreeWidgetItem* encoding = AddRoot(827, 1);
    AddPage(encoding, 542, 829);
    AddPage(encoding, 543, 830);
    AddPage(encoding, 544, 831);
    AddPage(encoding, 545, 832);
    AddPage(encoding, 546, 833);

    QTreeWidgetItem* arming = AddRoot(828, 2);
    AddPage(arming, 547, 855);
    QTreeWidgetItem* inputs = AddNode(arming, 882);
    AddPage(inputs, 548, 856);
    AddPage(inputs, 549, 857);
    AddPage(inputs, 550, 858);
    QTreeWidgetItem* outputs = AddNode(arming, 883);
    AddPage(outputs, 551, 859);
    AddPage(outputs, 552, 860);
    AddPage(outputs, 553, 861);
    AddPage(arming, 554, 862);

    QTreeWidgetItem* users = AddRoot(917, 3);
    AddPage(users, 555, 918);
}

CRemoteConfigPage* CRemoteConfigDlg::Page(UINT nIDD) const {
    for (CRemoteConfigPage* page : m_pages)
        if (page->GetTemplateId() == nIDD) return page;
    return nullptr;
}

QTreeWidgetItem* CRemoteConfigDlg::PageItem(UINT nIDD) const {
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it != nullptr; ++it)
        if ((*it)->data(0, kIddRole).toUInt() == nIDD) return *it;
    return nullptr;
}

void CRemoteConfigDlg::OnCurrentItemChanged(QTreeWidgetItem* pItem) {
    if (pItem == nullptr) return;
    // Roots and nodes have no page: their first child takes the selection
    // (and comes back here).
    if (pItem->childCount() > 0) {
        m_pTree->setCurrentItem(pItem->child(0));
        return;
    }
    ShowPage(Page(pItem->data(0, kIddRole).toUInt()), pItem->text(0));
}

void CRemoteConfigDlg::ShowPage(CRemoteConfigPage* pPage, const QString& strTitle) {
    if (pPage == nullptr || pPage == m_pCurrent) return;
    if (m_pCurrent != nullptr) m_pCurrent->OnHidden();
    m_pCurrent = pPage;
    m_pStack->setCurrentWidget(pPage);
    pPage->ScrollToStart();
    m_pTitle->setText(strTitle);
    pPage->OnShown();
}

void CRemoteConfigDlg::OnCancel() {
    for (CRemoteConfigPage* page : m_pages)
        if (!page->CanClose()) return;
    ShutdownPages();
    CConfigPage::OnCancel();
}

void CRemoteConfigDlg::ShutdownPages() {
    if (m_bShutDown) return;
    m_bShutDown = true;
    for (CRemoteConfigPage* page : m_pages) page->Shutdown();
}
