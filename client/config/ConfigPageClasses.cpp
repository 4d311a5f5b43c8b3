/*
 * Lists the twenty remote-configuration pages with their template ids, class names and factories,
 * finds one by template id, and registers the dialog, the user-edit dialog and every page with a
 * class registry for the language checker. ConfigTextIds gathers the text ids that pages name only
 * through tables and loops, so the checker can look for them too.
 */
#include "ConfigPageClasses.h"

#include "CDialogClassRegistry.h"
#include "CRemoteConfigDlg.h"
#include "arming/CExceptionInPage.h"
#include "arming/CGpioInPage.h"
#include "arming/CGpioOutPage.h"
#include "arming/COtherConfigPage.h"
#include "arming/COutputCtrlPage.h"
#include "arming/CSchedulePage.h"
#include "arming/CVideoInPage.h"
#include "arming/CVideoOutPage.h"
#include "encoding/CAudioPage.h"
#include "encoding/CMainStreamPage.h"
#include "encoding/COsdPage.h"
#include "encoding/CSnapshotPage.h"
#include "encoding/CSubStreamPage.h"
#include "system/CDevParamPage.h"
#include "system/CEmailPage.h"
#include "system/CMaintainPage.h"
#include "system/CNetworkPage.h"
#include "system/CRemoteAccessPage.h"
#include "system/CStoragePage.h"
#include "users/CUserEditDlg.h"
#include "users/CUserPage.h"

namespace {
// One factory per page class, so the table holds plain function pointers instead of lambdas with
// state.
template <typename T>
CRemoteConfigPage* Make(BYTE byDevIndex, QWidget* pParent) {
    return new T(byDevIndex, pParent);
}
}  // namespace

const std::vector<ConfigPageClass>& ConfigPageClasses() {
    // A function-local static: built once on the first call and shared by every caller afterwards;
    // its order is the order the dialog creates the pages in.
    static const std::vector<ConfigPageClass> classes = {
        {343, "CDevParamPage", Make<CDevParamPage>},
        {355, "CStoragePage", Make<CStoragePage>},
        {344, "CNetworkPage", Make<CNetworkPage>},
        {504, "CRemoteAccessPage", Make<CRemoteAccessPage>},
        {506, "CEmailPage", Make<CEmailPage>},
        {353, "CMaintainPage", Make<CMaintainPage>},
        {542, "COsdPage", Make<COsdPage>},
        {543, "CMainStreamPage", Make<CMainStreamPage>},
        {544, "CSubStreamPage", Make<CSubStreamPage>},
        {545, "CSnapshotPage", Make<CSnapshotPage>},
        {546, "CAudioPage", Make<CAudioPage>},
        {547, "CSchedulePage", Make<CSchedulePage>},
        {548, "CVideoInPage", Make<CVideoInPage>},
        {549, "CGpioInPage", Make<CGpioInPage>},
        {550, "CExceptionInPage", Make<CExceptionInPage>},
        {551, "CVideoOutPage", Make<CVideoOutPage>},
        {552, "CGpioOutPage", Make<CGpioOutPage>},
        {553, "COutputCtrlPage", Make<COutputCtrlPage>},
        {554, "COtherConfigPage", Make<COtherConfigPage>},
        {555, "CUserPage", Make<CUserPage>},
    };
    return classes;
}

// Linear search over the table; returns nullptr for an id that no page has, and the first match
// should an id repeat.
const ConfigPageClass* FindConfigPageClass(UINT nIDD) {
    for (const ConfigPageClass& cls : ConfigPageClasses())
        if (cls.nIDD == nIDD) return &cls;
    return nullptr;
}

void RegisterConfigDialogClasses(CDialogClassRegistry& registry) {
    registry.Add(QStringLiteral("CRemoteConfigDlg"), CRemoteConfigDlg::IDD,
                 [](QWidget* pParent) { return std::make_unique<CRemoteConfigDlg>(pParent); });
    registry.Add(QStringLiteral("CUserEditDlg"), CUserEditDlg::IDD,
                 [](QWidget* p) { return std::make_unique<CUserEditDlg>(0, p); });
    // Pages, like the user-edit dialog above, are registered with device index 0, as no device is
    // chosen here.
    for (const ConfigPageClass& cls : ConfigPageClasses()) {
        // The factory pointer is copied out so the lambda captures it by value rather than
        // referring to the table entry.
        auto make = cls.make;
        registry.Add(QString::fromLatin1(cls.pszClass), cls.nIDD, [make](QWidget* pParent) {
            // The registry takes a CLangDialog, so the page pointer is wrapped and owned by the
            // unique_ptr from here on.
            return std::unique_ptr<CLangDialog>(make(0, pParent));
        });
    }
}

std::vector<UINT> ConfigTextIds() {
    std::vector<UINT> ids = {721, 722, 723, 725, 801, 802, 803, 827, 828, 829, 830, 831, 832, 833, 855, 856,
                             857, 858, 859, 860, 861, 862, 882, 883, 917, 918,  // the tree
                             769, 770,                                         // NTP synchronisation
                             785, 786,                                         // shutdown, reboot
                             894, 895, 896,                                    // check-list prefixes
                             873, 874, 880, 886, 900, 901, 902, 903, 904, 905,  // lists and columns
                             919, 966};                                        // boxes of the arming pages
    // Each loop adds an inclusive range, e.g. 771 to 775 adds five ids; ranges come after the
    // listed ids and the result is not sorted.
    for (UINT id = 771; id <= 775; ++id) ids.push_back(id);  // disk list columns
    for (UINT id = 795; id <= 798; ++id) ids.push_back(id);  // maintenance modes
    for (UINT id = 821; id <= 824; ++id) ids.push_back(id);  // picture qualities
    for (UINT id = 835; id <= 839; ++id) ids.push_back(id);  // stream profiles, audio
    for (UINT id = 805; id <= 820; ++id) ids.push_back(id);  // OSD and mask lists
    for (UINT id = 871; id <= 879; ++id) ids.push_back(id);  // item names, exception types
    for (UINT id = 887; id <= 893; ++id) ids.push_back(id);  // short weekdays
    for (UINT id = 897; id <= 899; ++id) ids.push_back(id);  // sensitivities
    for (UINT id = 960; id <= 964; ++id) ids.push_back(id);  // the date-and-time sample
    for (UINT id = 788; id <= 794; ++id) ids.push_back(id);  // weekdays
    return ids;
}
