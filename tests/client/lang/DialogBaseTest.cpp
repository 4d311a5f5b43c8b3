// The dialog bases: modal runs and their results, panels and pages that
// swallow Enter and Esc, the panels' colours and frames.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CChildPanel.h"
#include "CClientTest.h"
#include "CConfigPage.h"
#include "ColorRef.h"
#include "CtrlId.h"
#include "DialogUnits.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using DialogBaseTest = CClientTest;

// A dialog with an edit and a default OK button; counts its OK commands.
template <typename Base, typename... Args>
class CFormDialog : public Base {
public:
    // Builds the same edit-and-OK form over any of the three bases; Args are the exact types each
    // alias forwards to the base's constructor.
    explicit CFormDialog(Args... args) : Base(args...) {
        auto* layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        // The OK button gets IDOK, and setDefault makes it the button that Enter presses in a
        // modal run.
        SetCtrlId(m_edit, 272);
        m_ok = new QPushButton("OK", this);
        SetCtrlId(m_ok, IDOK);
        m_ok->setDefault(true);
        layout->addWidget(m_edit);
        layout->addWidget(m_ok);
        // A click calls the overridable OnOK, so every click is counted in m_nOk before the base
        // handles it.
        QObject::connect(m_ok, &QPushButton::clicked, this, [this] { this->OnOK(); });
    }
    void OnOK() override {
        ++m_nOk;
        Base::OnOK();
    }
    QLineEdit* m_edit;
    QPushButton* m_ok;
    // Checked in the Enter and Esc tests to show that no key pressed OK indirectly.
    int m_nOk = 0;
};

using CModalForm = CFormDialog<CLangDialog, UINT, QWidget*>;
using CPanelForm = CFormDialog<CChildPanel, UINT, QWidget*, COLORREF>;
using CPageForm = CFormDialog<CConfigPage, UINT, QWidget*>;

// Each case acts from inside the running modal loop through the ExpectModal callback, and
// DoModal's return value is compared with the expected code.
TEST_F(DialogBaseTest, ModalRunEndsWithTheCommandThatClosedIt) {
    struct Case {
        const char* what;
        std::function<void(CModalForm*)> act;
        int result;
    } cases[] = {
        {"Enter presses the default button",
         [](CModalForm* d) {
             PressKey(d->m_edit, Qt::Key_Return);
             // Qt animates the press of the default button before it clicks.
             EXPECT_TRUE(WaitFor([d] { return !d->isVisible(); }));
         },
         IDOK},
        {"Esc cancels", [](CModalForm* d) { PressKey(d->m_edit, Qt::Key_Escape); }, IDCANCEL},
        {"the close box cancels", [](CModalForm* d) { d->close(); }, IDCANCEL},
        {"EndDialog's code", [](CModalForm* d) { d->EndDialog(IDNO); }, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Template 300 matches the id given to ExpectModal; a dialog run without a match fails the
        // test, as UnexpectedModalFailsTheTestWithoutRunning shows.
        CModalForm dlg(300, nullptr);
        bool initialised = false;
        // The callback first records whether OnInitDialog has completed, then performs the case's
        // action.
        ExpectModal(300, [&](CLangDialog* d) {
            initialised = d->IsInitialised();
            c.act(&dlg);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_TRUE(initialised) << "OnInitDialog runs before the loop";
    }
}

// There is no ExpectModal here, so if a loop ran, the unexpected-modal failure would fail this
// test; DoModal still returns the code given during init.
TEST_F(DialogBaseTest, DialogEndedWhileInitialisingDoesNotRun) {
    class CEndsAtInit : public CLangDialog {
    public:
        CEndsAtInit() : CLangDialog(301, nullptr) {}
        BOOL OnInitDialog() override {
            CLangDialog::OnInitDialog();
            EndDialog(IDYES);
            return TRUE;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), IDYES);
}

TEST_F(DialogBaseTest, UnexpectedModalFailsTheTestWithoutRunning) {
    CModalForm dlg(302, nullptr);
    int result = 0;
    // EXPECT_NONFATAL_FAILURE expects exactly this failure text, and the refused run returns
    // IDCANCEL.
    EXPECT_NONFATAL_FAILURE(result = dlg.DoModal(), "unexpected modal dialog, template 302");
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogBaseTest, PanelsAndPagesSwallowEnterAndEsc) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // 0x373737 is the panel's COLORREF fill.
    auto* panel = new CPanelForm(203, &window, 0x373737);
    auto* page = new CPageForm(340, &window);
    layout->addWidget(panel);
    layout->addWidget(page);
    panel->Create();
    page->Create();
    window.show();
    const std::pair<CLangDialog*, QLineEdit*> forms[] = {{panel, panel->m_edit}, {page, page->m_edit}};
    for (const auto& [dlg, edit] : forms) {
        for (QWidget* target : {static_cast<QWidget*>(edit), static_cast<QWidget*>(dlg)}) {
            // Return, keypad Enter and Escape go both to the edit and to the dialog itself; none
            // of them may hide a panel or a page.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) PressKey(target, key);
        }
        EXPECT_TRUE(dlg->isVisible()) << dlg->GetTemplateId();
        TypeText(edit, "ab");
        EXPECT_EQ(edit->text(), "ab") << "other keys reach the controls";
    }
    // Return on the panel's own OK button and Esc on the page's OK button must not trigger OnOK
    // either.
    PressKey(panel->m_ok, Qt::Key_Return);
    PressKey(page->m_ok, Qt::Key_Escape);
    EXPECT_EQ(panel->m_nOk + page->m_nOk, 0) << "no button was pressed by Enter";
    // Space still clicks a focused QPushButton, so panels do not block that key.
    PressKey(panel->m_ok, Qt::Key_Space);
    EXPECT_EQ(panel->m_nOk, 1) << "Space still presses a button";
}

// A config page run modally at top level ignores Esc and Return too; only EndDialog ends the run.
TEST_F(DialogBaseTest, TopLevelConfigurationDialogIgnoresEsc) {
    CPageForm dlg(219, nullptr);
    ExpectModal(219, [&](CLangDialog*) {
        PressKey(dlg.m_edit, Qt::Key_Escape);
        PressKey(dlg.m_edit, Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nOk, 0);
}

TEST_F(DialogBaseTest, PanelControlsShowWhiteTextOnThePanelColour) {
    CChildPanel panel(205, nullptr, RGB(0x37, 0x37, 0x37));
    panel.resize(200, 120);
    auto* label = new QLabel("label", &panel);
    auto* edit = new QLineEdit("edit", &panel);
    auto* check = new QCheckBox("check", &panel);
    auto* disabled = new QLabel("off", &panel);
    // A disabled control must not be forced to white text.
    disabled->setEnabled(false);
    edit->move(0, 40);
    check->move(0, 80);
    panel.Create();
    panel.show();
    const QColor back(0x37, 0x37, 0x37);
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit), static_cast<QWidget*>(check)}) {
        EXPECT_EQ(w->palette().color(w->foregroundRole()), QColor(Qt::white)) << w->metaObject()->className();
        EXPECT_EQ(w->palette().color(QPalette::Window), back);
    }
    EXPECT_EQ(edit->palette().color(QPalette::Base), back);
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_NE(disabled->palette().color(disabled->foregroundRole()), QColor(Qt::white));
    QImage image = Grab(&panel);
    // The strip from x 150 to 199 holds no control, so it shows only the panel's fill.
    EXPECT_TRUE(RegionIs(image, QRect(150, 0, 50, 120), back)) << "the panel's own area";
}

TEST_F(DialogBaseTest, FramesAndSkinBands) {
    auto solid = [](int w, int h, QColor c) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(c);
        return image;
    };
    // Top pieces are 10 px high and bottom pieces 6 px; corners are 5 px wide at the top and 4 px
    // at the bottom, and the middles stretch between them.
    QImage tl = solid(5, 10, Qt::red), tm = solid(1, 10, Qt::green), tr = solid(5, 10, Qt::blue);
    QImage bl = solid(4, 6, Qt::cyan), bm = solid(2, 6, Qt::magenta), br = solid(4, 6, Qt::yellow);
    // The expected frame colour is converted from the same COLORREF that is passed to
    // DrawFrameRect.
    const QColor frame = ColorFromColorRef(0x535353);
    struct Case {
        const char* what;
        bool bottom;
        const QImage* middleTop;
    } cases[] = {
        {"top band only", false, &tm},
        {"both bands", true, &tm},
        {"a missing top image draws no top band", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage target = solid(100, 60, Qt::white);
        QPainter painter(&target);
        // A null bottom-left image leaves out the whole bottom band even though bm and br are
        // passed; a null middle-top image leaves out the top corners as well.
        CChildPanel::DrawFrameRect(target.rect(), &painter, 0x535353, &tl, c.middleTop, &tr, c.bottom ? &bl : nullptr,
                                   &bm, &br);
        painter.end();
        EXPECT_TRUE(RegionIs(target, QRect(0, 20, 1, 20), frame)) << "left edge";
        EXPECT_TRUE(RegionIs(target, QRect(99, 20, 1, 20), frame)) << "right edge";
        EXPECT_TRUE(RegionIs(target, QRect(10, 12, 80, 30), Qt::white)) << "inside";
        bool top = c.middleTop != nullptr;
        EXPECT_EQ(RegionIs(target, QRect(0, 0, 5, 10), Qt::red), top);
        // On the 100 px target the top middle fills x 5 to 94, and the bottom middle fills x 4 to
        // 95 at y 54 to 59.
        EXPECT_EQ(RegionIs(target, QRect(5, 0, 90, 10), Qt::green), top) << "the middle stretched";
        EXPECT_EQ(RegionIs(target, QRect(95, 0, 5, 10), Qt::blue), top);
        EXPECT_EQ(RegionIs(target, QRect(0, 54, 4, 6), Qt::cyan), c.bottom);
        EXPECT_EQ(RegionIs(target, QRect(4, 54, 92, 6), Qt::magenta), c.bottom);
        EXPECT_EQ(RegionIs(target, QRect(96, 54, 4, 6), Qt::yellow), c.bottom);
        if (!c.bottom) {
            // With no bottom band, a one-pixel frame line is drawn along the bottom row instead.
            EXPECT_TRUE(RegionIs(target, QRect(1, 59, 98, 1), frame)) << "bottom edge";
        }
    }
}

TEST_F(DialogBaseTest, DialogUnitsOfTahoma8) {
    // The main panel's first button: (9, 10) 33 x 29 units.
    EXPECT_EQ(DluRect(9, 10, 33, 29), QRect(13, 16, 50, 47));
    EXPECT_EQ(DluToPxX(604), 906);
    EXPECT_EQ(DluToPxY(393), 638);
}

}  // namespace
