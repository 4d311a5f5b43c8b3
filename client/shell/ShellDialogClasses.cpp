/*
 * Registers each shell dialog and panel class with the registry under its class name and its IDD
 * template number, each paired with a factory that builds the object parented to the widget passed
 * in. Every factory hands back a std::unique_ptr, so the caller of a factory owns what it makes.
 */
#include "ShellDialogClasses.h"

#include "CAddDeviceDlg.h"
#include "CDeviceLoginDlg.h"
#include "CDevicePanel.h"
#include "CDialogClassRegistry.h"
#include "CEventPanel.h"
#include "CLocalConfigDlg.h"
#include "CMainPanel.h"
#include "CRenameDeviceDlg.h"
#include "CStatusPanel.h"

void RegisterShellDialogClasses(CDialogClassRegistry& registry) {
    // The rename dialog is built with 0 ahead of its parent, while each other factory passes only
    // the parent.
    registry.Add(QStringLiteral("CRenameDeviceDlg"), CRenameDeviceDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CRenameDeviceDlg>(0, p); });
    registry.Add(QStringLiteral("CEventPanel"), CEventPanel::IDD, [](QWidget* p) { return std::make_unique<CEventPanel>(p); });
    registry.Add(QStringLiteral("CStatusPanel"), CStatusPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CStatusPanel>(p); });
    registry.Add(QStringLiteral("CLocalConfigDlg"), CLocalConfigDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CLocalConfigDlg>(p); });
    registry.Add(QStringLiteral("CAddDeviceDlg"), CAddDeviceDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CAddDeviceDlg>(p); });
    registry.Add(QStringLiteral("CDeviceLoginDlg"), CDeviceLoginDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CDeviceLoginDlg>(p); });
    registry.Add(QStringLiteral("CMainPanel"), CMainPanel::IDD,
                 [](QWidget* pParent) { return std::make_unique<CMainPanel>(pParent); });
    registry.Add(QStringLiteral("CDevicePanel"), CDevicePanel::IDD,
                 [](QWidget* pParent) { return std::make_unique<CDevicePanel>(pParent); });
}
