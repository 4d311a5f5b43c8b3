// Windows on a small screen. Run once per scale factor (QT_SCALE_FACTOR 1,
// 1.25, 1.75, 2) on a 1024 x 768 offscreen screen whose windows get a
// frame: every dialog of the client, in both languages, lies inside the
// screen's available area, frame included, and each of its buttons, check
// boxes and radio buttons can be brought into view inside it (scrolled to,
// where its content scrolls); no two controls of a bar of the main window
// cover each other in any view mode. With ORV_DIALOG_SHOTS naming a folder
// each dialog is also saved there as a PNG (for a look under Xvfb, where
// the whole screen is grabbed).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>

#include "CAboutDlg.h"
#include "CAddDeviceDlg.h"
#include "CChildPanel.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDeviceLoginDlg.h"
#include "CDialogClassRegistry.h"
#include "CFakeMixer.h"
#include "CLangManager.h"
#include "CLocalConfigDlg.h"
#include "CMainDlg.h"
#include "CMainPanel.h"
#include "CRemoteConfigDlg.h"
#include "CRemoteConfigPage.h"
#include "CRenameDeviceDlg.h"
#include "CSplashDlg.h"
#include "ConfigDialogLayout.h"
#include "DialogScreenFit.h"
#include "DialogUnits.h"
#include "UiProbe.h"
#include "local/CLocalRecSearchDlg.h"
#include "logs/CLogSearchDlg.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchDlg.h"
#include "users/CUserEditDlg.h"

using namespace clientkit;

namespace {

std::string Text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string Name(const QWidget* w) {
    const int id = CtrlId(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return std::string(w->metaObject()->className()) + " " + std::to_string(id) +
           (button != nullptr ? " \"" + button->text().toStdString() + "\"" : std::string());
}

// Brings the control into view in every scroll area it lies in (the inner
// first) and says whether all of it then shows inside the window.
bool ShowsWhenScrolledTo(QWidget* ctrl) {
    QWidget* window = ctrl->window();
    for (QWidget* w = ctrl->parentWidget(); w != nullptr && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(ctrl, 0, 0);
    const QRect place(ctrl->mapTo(window, QPoint(0, 0)), ctrl->size());
    QRect shown = window->rect();
    for (QWidget* w = ctrl->parentWidget(); w != nullptr && w != window; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return shown.contains(place);
}

void SaveShot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("ORV_DIALOG_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(folder, name, scale, QString::number(CLangManager::GetInstance()->GetCurrentLanguage()));
    // Under Xvfb the screen as the user sees it; offscreen the window.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        window->grab().save(file);
        return;
    }
    (void)QTest::qWaitForWindowExposed(window);
    QApplication::processEvents();
    window->screen()->grabWindow(0).save(file);
}

// The window lies inside the available area with its frame, and each of
// its visible buttons can be scrolled into view; the count of them.
int ExpectFits(QWidget* window, const std::string& what) {
    SCOPED_TRACE(what);
    // Scroll bars show or hide through queued calls.
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame " << Text(window->frameGeometry()) << " on " << Text(available);
    int buttons = 0;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window)) continue;
        ++buttons;
        EXPECT_TRUE(ShowsWhenScrolledTo(button)) << Name(button) << " at " << Text(button->geometry());
    }
    return buttons;
}

class ScreenFitTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        InitNet();
        m_mixer = CFakeMixer::Install();
        m_sim = &AddSimulator();
    }
    void TearDown() override {
        CLangManager::GetInstance()->SelectLanguage(0);
        CClientTest::TearDown();
    }

    // Slot 0 holds the simulator, logged in or not.
    void Device(bool loggedIn) {
        CClientData* data = CClientData::GetInstance();
        if (data->stDevice[0].dwLoginHandle != 0) clientkit::LogoutNow(data, 0, TRUE, TRUE);
        StoreDevice(data, 0, *m_sim);
        if (loggedIn) {
            ASSERT_TRUE(clientkit::LoginNow(data, 0, TRUE));
        }
    }

    // Runs the dialog modally and checks it while it shows; `inside` may
    // look further (pages) before the dialog is closed.
    void Check(CLangDialog* dlg, const std::string& what,
               const std::function<void(CLangDialog*)>& inside = nullptr) {
        bool shown = false;
        ExpectModal(dlg->GetTemplateId(), [&](CLangDialog* d) {
            shown = true;
            QApplication::processEvents();
            SaveShot(d, QString::fromStdString(what));
            // Only the splash has no button; a dialog whose controls were
            // all hidden would have none either.
            const int buttons = ExpectFits(d, what);
            if (d->GetTemplateId() != CSplashDlg::IDD) {
                EXPECT_GT(buttons, 0) << what;
            }
            if (inside) inside(d);
            d->EndDialog(IDCANCEL);
        });
        dlg->DoModal();
        EXPECT_TRUE(shown) << what;
        m_checked.insert(dlg->GetTemplateId());
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_sim = nullptr;
    std::set<UINT> m_checked;
};

TEST(DialogFitSize, KeepsShrinksOrScrolls) {
    const QSize room(500, 400);
    constexpr int bar = 15;
    struct Case {
        const char* what;
        QSize designed, minimum;
        DialogFit fit;
    } cases[] = {
        {"fits as designed", {480, 400}, {480, 400}, {{480, 400}, false}},
        {"its layout shrinks it", {780, 460}, {450, 300}, {{500, 400}, false}},
        {"too wide: scrolls across, the bar below", {600, 300}, {600, 300}, {{500, 315}, true}},
        {"too wide and the bar below no longer fits: both ways", {600, 390}, {600, 390}, {{500, 400}, true}},
        {"too high: scrolls down, the bar beside", {300, 450}, {300, 450}, {{315, 400}, true}},
        {"both ways", {1026, 607}, {1026, 607}, {{500, 400}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DialogFit fit = FitDialogSize(c.designed, c.minimum, room, bar);
        EXPECT_EQ(fit.size, c.fit.size);
        EXPECT_EQ(fit.bScroll, c.fit.bScroll);
    }
}

TEST(ConfigDialogLayout, TheTreeGivesWayFirstThenThePage) {
    const QSize designed = ConfigDialogDesignedSize();
    const ConfigDialogPlaces full = ConfigDialogLayout(designed);
    EXPECT_EQ(full.rcTreeFrame, DluRect(7, 7, 99, 360));
    EXPECT_EQ(full.rcTitle, DluRect(109, 7, 568, 14));
    EXPECT_EQ(full.rcPageFrame, DluRect(109, 22, 568, 345));
    const int treeSlack = full.rcTreeFrame.width() - kConfigTreeMinWidth;
    struct Case {
        const char* what;
        QSize client;
        int treeWidth, pageWidth;
    } cases[] = {
        {"2 px narrower: the tree", designed - QSize(2, 0), full.rcTreeFrame.width() - 2, full.rcPageFrame.width()},
        {"the tree at its least", designed - QSize(treeSlack, 0), kConfigTreeMinWidth, full.rcPageFrame.width()},
        {"narrower still: the page", designed - QSize(treeSlack + 300, 100), kConfigTreeMinWidth,
         full.rcPageFrame.width() - 300},
        {"the least", ConfigDialogMinimumSize(), kConfigTreeMinWidth, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfigDialogPlaces p = ConfigDialogLayout(c.client);
        EXPECT_EQ(p.rcTreeFrame.width(), c.treeWidth);
        if (c.pageWidth >= 0) {
            EXPECT_EQ(p.rcPageFrame.width(), c.pageWidth);
        }
        EXPECT_GT(p.rcPageFrame.width(), 0);
        EXPECT_GT(p.rcPageFrame.height(), 0);
        // Margins and the gap as designed; the title over the page.
        const QRect client(QPoint(0, 0), c.client);
        EXPECT_EQ(client.right() - p.rcPageFrame.right(), designed.width() - 1 - full.rcPageFrame.right());
        EXPECT_EQ(client.bottom() - p.rcPageFrame.bottom(), designed.height() - 1 - full.rcPageFrame.bottom());
        EXPECT_EQ(p.rcPageFrame.left() - p.rcTreeFrame.right(), full.rcPageFrame.left() - full.rcTreeFrame.right());
        EXPECT_EQ(p.rcTitle.left(), p.rcPageFrame.left());
        EXPECT_EQ(p.rcTitle.width(), p.rcPageFrame.width());
        EXPECT_FALSE(p.rcTreeFrame.intersects(p.rcPageFrame));
        EXPECT_FALSE(p.rcTitle.intersects(p.rcPageFrame));
    }
}

TEST_F(ScreenFitTest, EveryDialogFitsTheScreenWithItsButtonsInReach) {
    QWidget owner;  // a parent as the dialogs' openers give them
    Device(true);
    for (int language : {0, 1}) {
        CLangManager::GetInstance()->SelectLanguage(language);
        const std::string lang = language == 0 ? " (Chinese)" : " (English)";
        {
            CAboutDlg dlg(&owner);
            Check(&dlg, "about" + lang);
        }
        {
            CSplashDlg dlg(nullptr);
            Check(&dlg, "splash" + lang);
        }
        {
            CLocalConfigDlg dlg(&owner);
            Check(&dlg, "local settings" + lang);
        }
        {
            CAddDeviceDlg dlg(&owner);
            Check(&dlg, "add device" + lang);
        }
        for (bool loggedIn : {false, true}) {
            Device(loggedIn);
            CDeviceLoginDlg dlg(&owner);
            dlg.m_iDevIndex = 0;
            Check(&dlg, (loggedIn ? "device information" : "device login") + lang);
        }
        {
            CRenameDeviceDlg dlg(0, &owner);
            Check(&dlg, "rename" + lang);
        }
        {
            CUserEditDlg dlg(0, &owner);
            dlg.SetMode(0, nullptr);
            Check(&dlg, "user" + lang);
        }
        {
            CLogSearchDlg dlg(&owner);
            dlg.m_iDevIndex = 0;
            Check(&dlg, "device log" + lang);
        }
        {
            CRecSearchDlg dlg(&owner);
            dlg.SetSearchContext(0, 0, nullptr);
            Check(&dlg, "record search" + lang);
        }
        {
            CLocalRecSearchDlg dlg(&owner);
            Check(&dlg, "local record search" + lang);
        }
        {
            CRecDownloadDlg dlg(&owner);
            Check(&dlg, "downloads" + lang);
        }
        {
            CRemoteConfigDlg dlg;
            dlg.m_iDevIndex = 0;
            Check(&dlg, "configuration" + lang, [&](CLangDialog*) {
                for (CRemoteConfigPage* page : dlg.Pages()) {
                    dlg.Tree()->setCurrentItem(dlg.PageItem(page->GetTemplateId()));
                    ASSERT_EQ(dlg.CurrentPage(), page);
                    const std::string what = "configuration page " + std::to_string(page->GetTemplateId()) + lang;
                    QApplication::processEvents();
                    SaveShot(&dlg, QString::fromStdString(what));
                    EXPECT_GT(ExpectFits(&dlg, what), 0);
                }
            });
        }
    }

    clientkit::LogoutNow(CClientData::GetInstance(), 0, TRUE, TRUE);

    // Every dialog of the client that shows as a window of its own was
    // looked at (panels and pages live in other windows).
    for (const CDialogClassRegistry::Entry& entry : CDialogClassRegistry::Instance().Entries()) {
        std::unique_ptr<CLangDialog> made = entry.make(nullptr);
        if (made->windowType() != Qt::Dialog || qobject_cast<CChildPanel*>(made.get()) != nullptr) continue;
        EXPECT_EQ(m_checked.count(entry.nIDD), 1u) << entry.strClass.toStdString();
    }
}

TEST_F(ScreenFitTest, NoControlOfTheMainWindowCoversAnother) {
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        // The main window takes the language of its settings.
        WriteFile(ConfigDir() + "/ORVClient.ini", QStringLiteral("[ORVConfig]\r\nLanguageType=%1\r\n").arg(language).toUtf8());
        CMainDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        ExpectFits(&dlg, "main window");
        for (int mode : {0, 1, 2}) {
            SCOPED_TRACE(mode);
            dlg.MainPanel()->SwitchView(mode);
            QApplication::processEvents();
            SaveShot(&dlg, QStringLiteral("main-%1").arg(mode));
            EXPECT_EQ(CLangManager::GetInstance()->GetCurrentLanguage(), language);
            // Controls side by side in one parent: none covers another.
            for (QWidget* parent : dlg.findChildren<QWidget*>()) {
                if (!parent->isVisibleTo(&dlg)) continue;
                std::vector<QWidget*> ctrls;
                for (QObject* child : parent->children()) {
                    auto* w = qobject_cast<QWidget*>(child);
                    if (w == nullptr || w->isWindow() || !w->isVisibleTo(&dlg)) continue;
                    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w) ||
                        qobject_cast<QLabel*>(w))
                        ctrls.push_back(w);
                }
                for (size_t i = 0; i < ctrls.size(); ++i)
                    for (size_t j = i + 1; j < ctrls.size(); ++j)
                        EXPECT_FALSE(ctrls[i]->geometry().intersects(ctrls[j]->geometry()))
                            << "in " << Name(parent) << " " << Text(parent->geometry()) << ": " << Name(ctrls[i]) << " " << Text(ctrls[i]->geometry()) << " and " << Name(ctrls[j]) << " "
                            << Text(ctrls[j]->geometry());
            }
        }
        dlg.OnClose(false);
    }
}

}  // namespace

