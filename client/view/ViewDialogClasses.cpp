#include "ViewDialogClasses.h"

#include "CDialogClassRegistry.h"
#include "CLayoutPopupPanel.h"
#include "CLiveViewPanel.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "CVolumePopupPanel.h"

void RegisterViewDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CLiveViewPanel"), CLiveViewPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CLiveViewPanel>(p); });
    registry.Add(QStringLiteral("CSplitScreenPanel"), CSplitScreenPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CSplitScreenPanel>(p); });
    registry.Add(QStringLiteral("CVideoPane"), CVideoPane::IDD,
                 [](QWidget* p) { return std::make_unique<CVideoPane>(0, dynamic_cast<CSplitScreenPanel*>(p)); });
    registry.Add(QStringLiteral("CLayoutPopupPanel"), CLayoutPopupPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CLayoutPopupPanel>(p); });
    registry.Add(QStringLiteral("CVolumePopupPanel"), CVolumePopupPanel::IDD,
                 [](QWidget* p) { return std::make_unique<CVolumePopupPanel>(p); });
}
