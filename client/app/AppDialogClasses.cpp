#include "MainDialogClasses.h"

#include "CDevicePanel.h"
#include "CDialogClassRegistry.h"
#include "CMainPanel.h"

void RegisterMainDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CMainPanel"), CMainPanel::IDD,
                 [](QWidget* pParent) { return std::make_unique<CMainPanel>(pParent); });
    registry.Add(QStringLiteral("CDevicePanel"), CDevicePanel::IDD,
                 [](QWidget* pParent) { return std::make_unique<CDevicePanel>(pParent); });
}
