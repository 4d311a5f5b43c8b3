/*
 * Builds each of the main panel's child panels with a plain new under the given Qt parent, and
 * keeps the process's one factory in a function-local shared pointer. Get dereferences that
 * pointer and Set replaces it. Tests install their own factory through Set, so the main panel
 * receives their derived panels through the same virtual Make calls.
 */
#include "CPanelFactory.h"

#include "CDevicePanel.h"
#include "CEventPanel.h"
#include "live/CLiveViewPanel.h"
#include "local/CLocalPlayPanel.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecSearchPanel.h"
#include "CStatusPanel.h"
#include "playback/CTimeLinePanel.h"

namespace {
// The static is made on the first call, so Get finds the plain factory even before any Set.
std::shared_ptr<CPanelFactory>& Current() {
    static std::shared_ptr<CPanelFactory> factory = std::make_shared<CPanelFactory>();
    return factory;
}
}  // namespace

// Qt parent ownership: each panel belongs to pParent.
CLiveViewPanel* CPanelFactory::MakeLiveViewPanel(QWidget* pParent) { return new CLiveViewPanel(pParent); }
CEventPanel* CPanelFactory::MakeEventPanel(QWidget* pParent) { return new CEventPanel(pParent); }
CDevicePanel* CPanelFactory::MakeDevicePanel(QWidget* pParent) { return new CDevicePanel(pParent); }
CPlayBackPanel* CPanelFactory::MakePlayBackPanel(QWidget* pParent) { return new CPlayBackPanel(pParent); }
CTimeLinePanel* CPanelFactory::MakeTimeLinePanel(QWidget* pParent) { return new CTimeLinePanel(pParent); }
CRecSearchPanel* CPanelFactory::MakeRecSearchPanel(QWidget* pParent) { return new CRecSearchPanel(pParent); }
CLocalPlayPanel* CPanelFactory::MakeLocalPlayPanel(QWidget* pParent) { return new CLocalPlayPanel(pParent); }
CStatusPanel* CPanelFactory::MakeStatusPanel(QWidget* pParent) { return new CStatusPanel(pParent); }

CPanelFactory& CPanelFactory::Get() { return *Current(); }

void CPanelFactory::Set(std::shared_ptr<CPanelFactory> factory) {
    // A null argument becomes a fresh plain factory, so Current never holds null and Get never
    // dereferences it. The previous factory is released unless another shared_ptr still holds it,
    // so a reference taken from Get earlier must not be kept past a Set.
    Current() = factory ? std::move(factory) : std::make_shared<CPanelFactory>();
}
