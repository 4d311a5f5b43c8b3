// Windows on a small screen. Run once per screen and scale factor (800 x
// 600; 1024 x 768 at QT_SCALE_FACTOR 1, 1.25, 1.5, 1.75, 2) on an offscreen
// screen whose windows get a frame (ORV_TEST_SCREEN names its size in
// device pixels): every dialog of the client, in both languages, lies
// inside the screen's available area, frame included, in Qt's pixels and
// in the device's; its scroll bars start where their content shows; the
// buttons that act (every push button of a dialog, the buttons of a
// configuration page's bottom row) show without scrolling, and each of its
// other buttons, check boxes and radio buttons can be brought into view
// inside it (scrolled to, where its content scrolls); no two controls of a
// bar of the main window cover each other in any view mode. With
// ORV_DIALOG_SHOTS naming a folder each dialog is also saved there as a PNG
// (for a look under Xvfb, where the whole screen is grabbed).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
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

// Whether all of the control shows inside its window as things stand.
bool Shows(const QWidget* ctrl) {
    const QWidget* window = ctrl->window();
    const QRect place(ctrl->mapTo(window, QPoint(0, 0)), ctrl->size());
    QRect shown = window->rect();
    for (const QWidget* w = ctrl->parentWidget(); w != nullptr && w != window; w = w->parentWidget())
        shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return shown.contains(place);
}

// Brings the control into view in every scroll area it lies in (the inner
// first) and says whether all of it then shows inside the window.
bool ShowsWhenScrolledTo(QWidget* ctrl) {
    QWidget* window = ctrl->window();
    for (QWidget* w = ctrl->parentWidget(); w != nullptr && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(ctrl, 0, 0);
    return Shows(ctrl);
}

// A rectangle of Qt's pixels in the device's, as Qt places a window: its
// position and its size each times the scale factor, rounded.
QRect DevicePixels(const QRect& r, qreal scale) {
    return {qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale), qRound(r.height() * scale)};
}

// The screen's size in device pixels, as ORV_TEST_SCREEN gives it
// ("1024x768"); empty when it is not given.
QSize ScreenPixels() {
    const QStringList wh = qEnvironmentVariable("ORV_TEST_SCREEN").split(QLatin1Char('x'));
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

// Every scroll bar that shows in root (a window, or a part just shown in
// it) starts where its content shows: at its least value, and a scroll
// area's content placed there.
void ExpectScrollBarsAtTheStart(QWidget* root) {
    for (QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(root->window())) continue;
        const QScrollBar* across = area->horizontalScrollBar();
        const QScrollBar* down = area->verticalScrollBar();
        EXPECT_EQ(across->value(), across->minimum()) << Name(area) << " across, of " << across->maximum();
        EXPECT_EQ(down->value(), down->minimum()) << Name(area) << " down, of " << down->maximum();
        if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll != nullptr && scroll->widget() != nullptr) {
            EXPECT_EQ(scroll->widget()->pos(), QPoint(-across->value(), -down->value())) << Name(area);
        }
    }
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
    // What was painted last reaches the server.
    QTest::qWait(200);
    window->screen()->grabWindow(0).save(file);
}

// The window lies inside the available area with its frame, in Qt's pixels
// and the device's, its scroll bars (those of shown, when given) start
// where their content shows, the buttons that act show as they stand (by
// default every push button of the window) and each of its visible buttons
// can be scrolled into view; the count of them.
int ExpectFits(QWidget* window, const std::string& what, std::optional<std::vector<QAbstractButton*>> acting = {},
               QWidget* shown = nullptr) {
    SCOPED_TRACE(what);
    // Scroll bars show or hide through queued calls.
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame " << Text(window->frameGeometry()) << " on " << Text(available);
    if (const QSize screen = ScreenPixels(); !screen.isEmpty()) {
        const QRect device = DevicePixels(window->frameGeometry(), window->devicePixelRatio());
        EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(device))
            << "frame " << Text(device) << " in device pixels on " << screen.width() << "x" << screen.height();
    }
    ExpectScrollBarsAtTheStart(shown != nullptr ? shown : window);
    if (!acting) {
        acting.emplace();
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isVisibleTo(window)) acting->push_back(button);
    }
    for (QAbstractButton* button : *acting) {
        EXPECT_TRUE(button->isVisibleTo(window)) << Name(button);
        EXPECT_TRUE(Shows(button)) << Name(button) << " at " << Text(button->geometry()) << ", without scrolling";
    }
    int buttons = 0;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window)) continue;
        ++buttons;
        EXPECT_TRUE(ShowsWhenScrolledTo(button)) << Name(button) << " at " << Text(button->geometry());
    }
    return buttons;
}

// The buttons that act in a dialog: on the configuration dialog, those of
// its page's bottom row; elsewhere every push button (none given).
std::optional<std::vector<QAbstractButton*>> Acting(CLangDialog* dlg) {
    auto* config = dynamic_cast<CRemoteConfigDlg*>(dlg);
    if (config == nullptr || config->CurrentPage() == nullptr) return std::nullopt;
    const std::vector<QPushButton*>& buttons = config->CurrentPage()->ActionButtons();
    return std::vector<QAbstractButton*>(buttons.begin(), buttons.end());
}

// The ids of the buttons of each configuration page's bottom row (Set,
// Refresh, the user page's row); the storage and maintenance pages have
// their buttons beside what they act on.
std::set<int> ActionIds(UINT nPage) {
    switch (nPage) {
        case 343: return {375, 382};
        case 344: return {1019, 3};
        case 353:
        case 355: return {};
        case 543:
        case 544:
        case 545:
        case 546:
        case 547: return {574};
        case 555: return {1012, 1013, 1014, 1015};
        default: return {3};
    }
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
            const int buttons = ExpectFits(d, what, Acting(d));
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
    // Names that need more than the least width keep the tree that wide.
    const int named = kConfigTreeMinWidth + 20;
    struct Case {
        const char* what;
        QSize client;
        int treeLeast, treeWidth, pageWidth;
    } cases[] = {
        {"2 px narrower: the tree", designed - QSize(2, 0), kConfigTreeMinWidth, full.rcTreeFrame.width() - 2,
         full.rcPageFrame.width()},
        {"the tree at its least", designed - QSize(treeSlack, 0), kConfigTreeMinWidth, kConfigTreeMinWidth,
         full.rcPageFrame.width()},
        {"narrower still: the page", designed - QSize(treeSlack + 300, 100), kConfigTreeMinWidth, kConfigTreeMinWidth,
         full.rcPageFrame.width() - 300},
        {"the least", ConfigDialogMinimumSize(), kConfigTreeMinWidth, kConfigTreeMinWidth, -1},
        {"its names' width", designed - QSize(treeSlack, 0), named, named, full.rcPageFrame.width() - 20},
        {"the least with the names whole", ConfigDialogMinimumSize(named), named, named, -1},
        {"names no wider than the least", designed - QSize(treeSlack, 0), 40, kConfigTreeMinWidth,
         full.rcPageFrame.width()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfigDialogPlaces p = ConfigDialogLayout(c.client, c.treeLeast);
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
            Check(&dlg, "device log" + lang, [&](CLangDialog*) {
                // With the simulator's entries (December 2026) listed, the
                // headings and texts of every column but the content's
                // read whole at this size too.
                Ctrl<QDateEdit>(&dlg, CLogSearchDlg::IDC_START_DATE)->setDate(QDate(2026, 12, 1));
                Ctrl<QDateEdit>(&dlg, CLogSearchDlg::IDC_END_DATE)->setDate(QDate(2026, 12, 31));
                Click(Ctrl<QPushButton>(&dlg, CLogSearchDlg::IDC_SEARCH));
                // The search runs on a device task; its rows come with its result.
                EXPECT_TRUE(clientkit::WaitForDeviceTasks());
                auto* list = Ctrl<QTreeWidget>(&dlg, CLogSearchDlg::IDC_LIST);
                ASSERT_GT(list->topLevelItemCount(), 0);
                ExpectScrollBarsAtTheStart(&dlg);
                SaveShot(&dlg, QString::fromStdString("device log results" + lang));
                const QAbstractItemView* view = list;
                for (int c = 0; c + 1 < list->columnCount(); ++c) {
                    EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << "column " << c;
                    EXPECT_GE(list->columnWidth(c), view->sizeHintForColumn(c)) << "column " << c;
                }
            });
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
                // Each page as it is made current (the first, current now,
                // last), its scroll bars those it shows with.
                std::vector<CRemoteConfigPage*> pages(dlg.Pages().begin() + 1, dlg.Pages().end());
                pages.push_back(dlg.Pages().front());
                for (CRemoteConfigPage* page : pages) {
                    dlg.Tree()->setCurrentItem(dlg.PageItem(page->GetTemplateId()));
                    ASSERT_EQ(dlg.CurrentPage(), page);
                    const std::string what = "configuration page " + std::to_string(page->GetTemplateId()) + lang;
                    std::set<int> ids;
                    for (const QPushButton* button : page->ActionButtons()) ids.insert(CtrlId(button));
                    EXPECT_EQ(ids, ActionIds(page->GetTemplateId())) << what;
                    QApplication::processEvents();
                    SaveShot(&dlg, QString::fromStdString(what));
                    EXPECT_GT(ExpectFits(&dlg, what, Acting(&dlg), page), 0);
                }
                // A page left scrolled down shows its top again when it is
                // made current.
                for (CRemoteConfigPage* page : dlg.Pages()) {
                    const auto* area = page->findChild<QScrollArea*>();
                    if (area == nullptr || area->verticalScrollBar()->maximum() == 0) continue;
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                    const CRemoteConfigPage* other = page != dlg.Pages().front() ? dlg.Pages().front() : dlg.Pages().back();
                    dlg.Tree()->setCurrentItem(dlg.PageItem(other->GetTemplateId()));
                    dlg.Tree()->setCurrentItem(dlg.PageItem(page->GetTemplateId()));
                    QApplication::processEvents();
                    ExpectScrollBarsAtTheStart(page);
                    break;
                }
                // At its designed size no page scrolls.
                const QSize shown = dlg.size();
                dlg.resize(ConfigDialogDesignedSize());
                for (CRemoteConfigPage* page : dlg.Pages()) {
                    dlg.Tree()->setCurrentItem(dlg.PageItem(page->GetTemplateId()));
                    QApplication::processEvents();
                    for (const QScrollArea* area : page->findChildren<QScrollArea*>()) {
                        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << page->GetTemplateId();
                        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << page->GetTemplateId();
                    }
                }
                dlg.resize(shown);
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

