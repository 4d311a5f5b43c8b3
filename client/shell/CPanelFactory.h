#pragma once
// Makes the main panel's child panels. The main panel takes all of them
// from the process's one factory; tests install one of their own whose
// panels are probes (derived from the same classes).
//
// Each Make returns a new panel with pParent as its Qt parent (which owns
// it), its controls built, not yet initialised (the main panel calls
// Create). GUI thread only.
#include <memory>

class CDevicePanel;
class CEventPanel;
class CLiveViewPanel;
class CLocalPlayPanel;
class CPlayBackPanel;
class CRecSearchPanel;
class CStatusPanel;
class CTimeLinePanel;
class QWidget;

class CPanelFactory {
public:
    virtual ~CPanelFactory() = default;

    virtual CLiveViewPanel* MakeLiveViewPanel(QWidget* pParent);
    virtual CEventPanel* MakeEventPanel(QWidget* pParent);
    virtual CDevicePanel* MakeDevicePanel(QWidget* pParent);
    virtual CPlayBackPanel* MakePlayBackPanel(QWidget* pParent);
    virtual CTimeLinePanel* MakeTimeLinePanel(QWidget* pParent);
    virtual CRecSearchPanel* MakeRecSearchPanel(QWidget* pParent);
    virtual CLocalPlayPanel* MakeLocalPlayPanel(QWidget* pParent);
    virtual CStatusPanel* MakeStatusPanel(QWidget* pParent);

    // The factory in use (the plain one unless a test set another).
    static CPanelFactory& Get();
    // Null restores the plain one.
    static void Set(std::shared_ptr<CPanelFactory> factory);
};
