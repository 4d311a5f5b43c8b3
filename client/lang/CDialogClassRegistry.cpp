#include "CDialogClassRegistry.h"

#include "CAboutDlg.h"
#include "CAddDeviceDlg.h"
#include "CDeviceLoginDlg.h"
#include "CEventPanel.h"
#include "CLangDialog.h"
#include "CLocalConfigDlg.h"
#include "CRenameDeviceDlg.h"
#include "CStatusPanel.h"
#include "CUserEditDlg.h"

CDialogClassRegistry& CDialogClassRegistry::Instance() {
    static CDialogClassRegistry registry;
    return registry;
}

void CDialogClassRegistry::Add(const QString& strClass, UINT nIDD, Factory make) {
    for (const Entry& entry : m_entries)
        if (entry.strClass == strClass) return;
    m_entries.push_back({strClass, nIDD, std::move(make)});
}

void RegisterShellDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CAboutDlg"), CAboutDlg::IDD, [](QWidget* p) { return std::make_unique<CAboutDlg>(p); });
    registry.Add(QStringLiteral("CUserEditDlg"), CUserEditDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CUserEditDlg>(0, p); });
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
}
