#pragma once
// The remote-configuration dialog of one logged-in device: the page tree on
// the left (four roots, two nodes, twenty pages), the title button with the
// current page's name, and the pages in a stack on the right, as large as
// the page area: made smaller than designed to fit its screen, a page keeps
// its buttons in view and scrolls the rest (CRemoteConfigPage).
//
// The opener constructs it without a parent, sets m_iDevIndex and runs
// DoModal; tests call Create and drive it without a modal loop. Pages are
// built, hidden, when it initialises, live as long as the dialog and are
// loaded each time the tree makes them current (CRemoteConfigPage's life);
// the first page, device parameters, loads before the dialog shows. Roots
// and nodes pass the selection to their first child. Enter and Esc never
// close it; its close box asks every page (CanClose) and stops their work
// (Shutdown) first. GUI thread only.
#include <QString>
#include <vector>

#include "CConfigPage.h"
#include "ConfigDialogLayout.h"

class CFlatButton;
class CRemoteConfigPage;
class QFrame;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CRemoteConfigDlg : public CConfigPage {
    Q_OBJECT

public:
    explicit CRemoteConfigDlg(QWidget* pParent = nullptr);
    ~CRemoteConfigDlg() override;

    // The device (slot of CClientData's table), set by the opener before
    // DoModal.
    int m_iDevIndex = 0;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // The pages in creation order, and the one shown (null before the
    // first). For the pages' owner and for tests.
    const std::vector<CRemoteConfigPage*>& Pages() const { return m_pages; }
    CRemoteConfigPage* Page(UINT nIDD) const;
    CRemoteConfigPage* CurrentPage() const { return m_pCurrent; }
    QTreeWidget* Tree() const { return m_pTree; }
    // The tree item of a page.
    QTreeWidgetItem* PageItem(UINT nIDD) const;

    static constexpr UINT IDD = 219;

private:
    QTreeWidgetItem* AddRoot(UINT nTextId, int nImage);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* pParent, UINT nTextId);
    void AddPage(QTreeWidgetItem* pParent, UINT nIDD, UINT nTextId);
    void BuildTree();
    void OnCurrentItemChanged(QTreeWidgetItem* pItem);
    void ShowPage(CRemoteConfigPage* pPage, const QString& strTitle);
    void ShutdownPages();
    // The tree's frame as wide as its widest name needs (every item, as if
    // expanded), with room for its scroll bar.
    int TreeNeeds() const;
    void PlaceControls();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:

    // Controls of the template, made by the constructor.
    QFrame* m_pTreeFrame = nullptr;   // 370
    CFlatButton* m_pTitle = nullptr;  // 356
    QFrame* m_pPageFrame = nullptr;   // 358
    QTreeWidget* m_pTree = nullptr;   // 213
    QStackedWidget* m_pStack = nullptr;  // inside the page frame
    int m_nTreeLeast = kConfigTreeMinWidth;  // TreeNeeds, once the names are known

    // The pages (children of the stack, which owns them) and their state.
    std::vector<CRemoteConfigPage*> m_pages;
    CRemoteConfigPage* m_pCurrent = nullptr;
    bool m_bShutDown = false;
};
