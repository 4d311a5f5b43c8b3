#include "ConfigPageClasses.h"

#include "CDialogClassRegistry.h"
#include "CPendingPage.h"
#include "CRemoteConfigDlg.h"
#include "system/CDevParamPage.h"

namespace {
template <typename T>
CRemoteConfigPage* Make(BYTE byDevIndex, QWidget* pParent) {
    return new T(byDevIndex, pParent);
}

template <UINT nIDD>
CRemoteConfigPage* MakePending(BYTE byDevIndex, QWidget* pParent) {
    return new CPendingPage(nIDD, byDevIndex, pParent);
}
}  // namespace

const std::vector<ConfigPageClass>& ConfigPageClasses() {
    static const std::vector<ConfigPageClass> classes = {
        {343, "CDevParamPage", Make<CDevParamPage>},
        {355, "CStoragePage", MakePending<355>},
        {344, "CNetworkPage", MakePending<344>},
        {504, "CRemoteAccessPage", MakePending<504>},
        {506, "CEmailPage", MakePending<506>},
        {353, "CMaintainPage", MakePending<353>},
        {542, "COsdPage", MakePending<542>},
        {543, "CMainStreamPage", MakePending<543>},
        {544, "CSubStreamPage", MakePending<544>},
        {545, "CSnapshotPage", MakePending<545>},
        {546, "CAudioPage", MakePending<546>},
        {547, "CSchedulePage", MakePending<547>},
        {548, "CVideoInPage", MakePending<548>},
        {549, "CGpioInPage", MakePending<549>},
        {550, "CExceptionInPage", MakePending<550>},
        {551, "CVideoOutPage", MakePending<551>},
        {552, "CGpioOutPage", MakePending<552>},
        {553, "COutputCtrlPage", MakePending<553>},
        {554, "COtherConfigPage", MakePending<554>},
        {555, "CUserPage", MakePending<555>},
    };
    return classes;
}

const ConfigPageClass* FindConfigPageClass(UINT nIDD) {
    for (const ConfigPageClass& cls : ConfigPageClasses())
        if (cls.nIDD == nIDD) return &cls;
    return nullptr;
}

void RegisterConfigDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CRemoteConfigDlg"), CRemoteConfigDlg::IDD,
                 [](QWidget* pParent) { return std::make_unique<CRemoteConfigDlg>(pParent); });
    for (const ConfigPageClass& cls : ConfigPageClasses()) {
        auto make = cls.make;
        registry.Add(QString::fromLatin1(cls.pszClass), cls.nIDD, [make](QWidget* pParent) {
            return std::unique_ptr<CLangDialog>(make(0, pParent));
        });
    }
}
