// A sheet of every skinned control in each of its states on one 0x373737
// window, for looking at under Xvfb (the screenshot test grabs it with
// ImageMagick's import and checks region colours). It runs until it is
// stopped, or for two minutes.
//
// Layout: the window sits at (0, 0), frameless, 1180 x 700; every control
// at a fixed place (kept in step with the regions the test checks).
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTreeWidgetItem>

#include "controls/CAutoWidthComboBox.h"
#include "controls/CBitmapSlider.h"
#include "controls/CCJFlatComboBox.h"
#include "controls/CCalendarButton.h"
#include "controls/CCheckComboBox.h"
#include "skin/CDibBitmap.h"
#include "controls/CFlatButton.h"
#include "controls/CLabelButton.h"
#include "menus/CMenuXP.h"
#include "controls/CNumEdit.h"
#include "controls/CSkinButton.h"
#include "CSkinResources.h"
#include "controls/CSkinSlider.h"
#include "skin/CSkinStore.h"
#include "controls/CSkinTreeCtrl.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"

namespace {

// Hands out the address of the store's image entry rather than a copy, so each control refers to
// the store's image for the given slot.
const QImage* Img(int slot) { return &CSkinStore::GetInstance()->m_img[slot]; }

void Send(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButtons buttons) {
    // Only presses get a changing button: a move carries Qt::NoButton as its own button, while a
    // press carries Qt::LeftButton and the held buttons the caller passes.
    QMouseEvent event(type, pt, w->mapToGlobal(pt), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // sendEvent delivers the event synchronously, so the control has taken its new state when
    // Hover or Press returns.
    QCoreApplication::sendEvent(w, &event);
}

// Both helpers act at local (3, 3), a point inside even the smallest control on the sheet.
void Hover(QWidget* w) { Send(w, QEvent::MouseMove, QPoint(3, 3), Qt::NoButton); }
void Press(QWidget* w) { Send(w, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton); }

// Each caller places the caption by its top-left corner. The caption uses a bold 14-point font.
QLabel* Caption(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setFont(LogFont(14, 600));
    label->move(x, y);
    // adjustSize fits the label to its text, so long captions are not clipped at the label's
    // default size.
    label->adjustSize();
    return label;
}

// The volume popup's look: its background image, the slider at (22, 10)
// and the mute button near its bottom, both showing the background.
class CVolumeMock : public QWidget {
public:
    CVolumeMock(QWidget* parent, int x, int y) : QWidget(parent) {
        // The popup takes exactly the background image's size, so the image drawn at (0, 0) fills
        // it with no margin.
        setGeometry(x, y, Img(139)->width(), Img(139)->height());
        m_slider = new CSkinSlider(this);
        m_slider->m_bHorizontal = FALSE;
        m_slider->SetImages(Img(137), Img(138), Img(136));
        m_slider->move(22, 10);
        m_mute = new CSkinButton(this, true);
        m_mute->SetCheckImage(Img(165));
        // The mute button sits 23 px above the popup's bottom, so it tracks whatever height the
        // background image gives.
        m_mute->setGeometry(9, height() - 23, 14, 14);
    }
    CSkinSlider* m_slider;
    CSkinButton* m_mute;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The background is painted first, so the slider and the button capture it already drawn
        // when they take their copies below.
        painter.drawImage(0, 0, *Img(139));
        m_slider->CaptureBackground(&painter);
        m_mute->CaptureBackground(&painter);
    }
};

class CSheet : public QWidget {
public:
    CSheet() {
        // The window is frameless, so its client area starts at (0, 0). The menu's global popup
        // point then matches the sheet's own coordinates.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(0, 0, 1180, 700);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ColorFromColorRef(0x373737));
        pal.setColor(QPalette::WindowText, Qt::white);
        pal.setColor(QPalette::Base, ColorFromColorRef(0x373737));
        pal.setColor(QPalette::Text, Qt::white);
        pal.setColor(QPalette::Button, ColorFromColorRef(0x373737));
        pal.setColor(QPalette::ButtonText, Qt::white);
        setPalette(pal);
        // Without auto-fill, the Window colour set above would not be painted behind the controls.
        setAutoFillBackground(true);
        BuildButtons();
        BuildSliders();
        BuildCalendars();
        BuildEditsAndCombos();
        BuildTree();
        BuildSplitterGrips();
        // This caption marks where ShowMenu later pops up the menu, at (920, 324) just below it.
        Caption(this, QStringLiteral("CMenuXP"), 920, 300);
    }

    // States that need input, once the window shows.
    void SetStates() {
        // m_states holds three groups of four: toolbar buttons 0–3, device buttons 4–7 and mute
        // boxes 8–11. Within each group the second is hovered (1, 5, 9), the third pressed (2, 6,
        // 10) and the fourth disabled (3, 7, 11).
        for (int i : {1, 5, 9}) Hover(m_states[i]);
        for (int i : {2, 6, 10}) Press(m_states[i]);
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
        // The hot look of the middle flat combo comes from a synthetic enter event, since the real
        // pointer is kept away from the sheet.
        QCoreApplication::sendEvent(m_flatHot, &enter);
        m_checkOpen->showPopup();
        ShowMenu();
    }

private:
    void BuildButtons() {
        Caption(this, QStringLiteral("CSkinButton: normal, hover, pressed, disabled"), 16, 8);
        // Toolbar: four faces with an icon; device panel: small faces with
        // an icon; layout popup: single images.
        for (int i = 0; i < 4; ++i) {
            auto* b = new CSkinButton(this);
            b->SetImages(Img(19), Img(20), Img(21), Img(22));
            b->SetImage(Img(47), 20, -20, -15, TRUE);
            b->move(16 + 60 * i, 30);
            // Disabling only i == 3 makes each group read normal, hover, pressed, disabled from
            // left to right once SetStates runs.
            b->setEnabled(i != 3);
            m_states.push_back(b);
        }
        for (int i = 0; i < 4; ++i) {
            auto* b = new CSkinButton(this);
            b->SetImages(Img(15), Img(16), Img(17), Img(18));
            b->SetImage(Img(160), 20, -20, -15, TRUE);
            b->move(266 + 33 * i, 43);
            b->setEnabled(i != 3);
            m_states.push_back(b);
        }
        for (int i = 0; i < 4; ++i) {
            auto* b = new CSkinButton(this, true);
            b->SetCheckImage(Img(165));
            // The labels alternate between Chinese and English text, so both scripts are shown in
            // the mute boxes' font.
            b->setText(i % 2 == 0 ? QStringLiteral("静音") : QStringLiteral("Mute"));
            b->setGeometry(410 + 70 * i, 44, 64, 20);
            b->setEnabled(i != 3);
            m_states.push_back(b);
        }
        Caption(this, QStringLiteral("Layout icons, checked, image with text"), 16, 88);
        // The eight layout buttons take consecutive image slots from 110 through 117, 25 px apart.
        for (int k = 0; k < 8; ++k) {
            auto* b = new CSkinButton(this);
            b->SetImage(Img(110 + k), 20, -20, -15, TRUE);
            b->move(16 + 25 * k, 112);
        }
        for (int i = 0; i < 2; ++i) {
            auto* b = new CSkinButton(this, true);
            b->SetCheckImage(Img(165));
            b->setText(QStringLiteral("Checked"));
            b->setGeometry(230 + 90 * i, 112, 84, 20);
            // Both boxes start checked; only the first is enabled, which shows the checked face
            // with and without the disabled look.
            b->SetCheck(TRUE);
            b->setEnabled(i == 0);
        }
        auto* text = new CSkinButton(this);
        text->resize(120, 16);
        text->SetImage(Img(163), 20, -20, -15, FALSE);
        text->setText(QStringLiteral("Delete device"));
        text->move(420, 114);
    }

    void BuildSliders() {
        Caption(this, QStringLiteral("CSkinSlider (0, 50, 100, disabled, no mixer), CBitmapSlider"), 16, 150);
        // The five popups show position 0, 50, 100, 60 disabled, and -1 with a range of -1 to -1
        // for the case without a mixer.
        const int positions[5] = {0, 50, 100, 60, -1};
        for (int i = 0; i < 5; ++i) {
            auto* popup = new CVolumeMock(this, 16 + 70 * i, 176);
            popup->m_slider->SetRange(i == 4 ? -1 : 0, i == 4 ? -1 : 100, FALSE);
            popup->m_slider->SetPos(positions[i]);
            popup->m_slider->setEnabled(i != 3);
            // The mute box is checked only on odd popups, 1 and 3, so checked and unchecked faces
            // alternate.
            popup->m_mute->SetCheck(i % 2 == 1 ? TRUE : FALSE);
        }
        for (int i = 0; i < 4; ++i) {
            auto* label = new QLabel(QStringList{"0", "50", "100", "disabled"}[i], this);
            label->setGeometry(380, 180 + 22 * i, 60, 14);
            auto* slider = new CBitmapSlider(this);
            slider->setGeometry(440, 182 + 22 * i, 200, 9);
            slider->SetBitmaps(143, 138, 139, 140, 141, 142);
            slider->SetRange(0, 100, FALSE);
            // 50 * i gives 0, 50 and 100 for the first three sliders; the disabled fourth sits at
            // 40 so its thumb is away from both ends.
            slider->SetPos(i == 3 ? 40 : 50 * i);
            slider->setEnabled(i != 3);
        }
    }

    void BuildCalendars() {
        Caption(this, QStringLiteral("CCalendarButton: Chinese, English, disabled"), 16, 288);
        for (int i = 0; i < 3; ++i) {
            auto* cal = new CCalendarButton(this);
            cal->move(16 + 216 * i, 312);
            cal->SetDate(2024, 2, 29);
            // The first button is Chinese and the other two English; the third is also disabled.
            cal->SetChinese(i == 0 ? TRUE : FALSE);
            cal->setEnabled(i != 2);
        }
    }

    void BuildEditsAndCombos() {
        Caption(this, QStringLiteral("CNumEdit, CFlatButton, CLabelButton"), 680, 8);
        auto* edit = new CNumEdit(this);
        // The text 8080 lies inside the range, so the edit shows an in-range value.
        edit->SetRange(1, 65535);
        edit->setText(QStringLiteral("8080"));
        edit->setGeometry(680, 32, 80, 22);
        auto* flat = new CFlatButton(this);
        flat->setText(QStringLiteral("Device parameters"));
        flat->setGeometry(770, 32, 140, 22);
        auto* label = new CLabelButton(this);
        label->setText(QStringLiteral("2024-02-29 12:34:56"));
        label->setGeometry(920, 32, 150, 22);

        Caption(this, QStringLiteral("CCheckComboBox closed and open"), 680, 68);
        const QStringList channels = {QStringLiteral("全选"), QStringLiteral("通道01"), QStringLiteral("通道02"),
                                      QStringLiteral("通道03"), QStringLiteral("通道04")};
        for (int i = 0; i < 2; ++i) {
            auto* combo = new CCheckComboBox(this);
            combo->setGeometry(680 + 180 * i, 92, 160, 22);
            // Item data is c - 1, so the first entry carries -1 and the four channels carry 0 to
            // 3.
            for (int c = 0; c < channels.size(); ++c) combo->addItem(channels[c], c - 1);
            combo->SetCheck(1, TRUE);
            combo->SetCheck(3, TRUE);
            // Items 1 and 3 are checked above, and the summary is set to match those two channel
            // names.
            combo->SetSummaryText(QStringLiteral("通道01,通道03,"));
            // Only the right-hand combo is kept, so SetStates opens that one and leaves the left
            // one closed.
            if (i == 1) m_checkOpen = combo;
        }

        Caption(this, QStringLiteral("CCJFlatComboBox: normal, hot, disabled; CAutoWidthComboBox"), 680, 236);
        for (int i = 0; i < 3; ++i) {
            auto* combo = new CCJFlatComboBox(this);
            // arg with width 2 and fill '0' gives "00" to "23"; index 12 then shows "12".
            for (int h = 0; h < 24; ++h) combo->addItem(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
            combo->setCurrentIndex(12);
            // The height comes from sizeHint, so the combo keeps its natural height instead of a
            // fixed one.
            combo->setGeometry(680 + 70 * i, 260, 60, combo->sizeHint().height());
            combo->setEnabled(i != 2);
            if (i == 1) m_flatHot = combo;
        }
        auto* wide = new CAutoWidthComboBox(this);
        wide->addItems({QStringLiteral("H.264"), QStringLiteral("Main stream, 1920 x 1080, 25 frames/s")});
        wide->setGeometry(900, 258, 120, 24);
    }

    void BuildTree() {
        Caption(this, QStringLiteral("CSkinTreeCtrl"), 680, 300);
        auto* tree = new CSkinTreeCtrl(this);
        tree->setGeometry(680, 324, 220, 200);
        tree->setHeaderHidden(true);
        // No frame and a Base of 0x373737 let the tree blend into the sheet around it.
        tree->setFrameShape(QFrame::NoFrame);
        QPalette pal = tree->palette();
        pal.setColor(QPalette::Base, ColorFromColorRef(0x373737));
        tree->setPalette(pal);
        const QStringList devices = {QStringLiteral("NVR 门口"), QStringLiteral("DVR-16")};
        QTreeWidgetItem* selected = nullptr;
        for (int d = 0; d < devices.size(); ++d) {
            auto* device = new QTreeWidgetItem(tree, QStringList(devices[d]));
            device->setIcon(0, QIcon(CSkinResources::IconPath(d == 0 ? 323 : 324, 16)));
            for (int c = 0; c < 3; ++c) {
                auto* channel = new QTreeWidgetItem(device, QStringList(QStringLiteral("通道%1").arg(c + 1, 2, 10, QLatin1Char('0'))));
                channel->setIcon(0, QIcon(CSkinResources::IconPath(d == 0 ? 322 : 472, 16)));
                if (d == 0 && c == 1) selected = channel;
            }
        }
        // Expanding before setting the current item keeps the selected channel, the second under
        // the first device, visible.
        tree->expandAll();
        tree->setCurrentItem(selected);
    }

    void BuildSplitterGrips() {
        Caption(this, QStringLiteral("CDibBitmap: splitter grips 202, 203"), 680, 540);
        // CGrips is declared further down. It can still be used here, because member function
        // bodies see the whole enclosing class.
        auto* grips = new CGrips(this);
        grips->setGeometry(680, 564, 300, 110);
    }

    void ShowMenu() {
        m_menu = new QMenu(this);
        // The helper adds an action and tags it with a command id, giving each item a distinct id
        // from 1 to 8.
        auto add = [](QMenu* menu, const QString& text, UINT id) {
            QAction* action = menu->addAction(text);
            CMenuXP::SetCommandId(action, id);
            return action;
        };
        QAction* open = add(m_menu, QStringLiteral("&Open channel"), 1);
        m_menu->setDefaultAction(open);
        // The text after the tab is the shortcut column.
        add(m_menu, QStringLiteral("Snapshot\tCtrl+S"), 2);
        QAction* record = add(m_menu, QStringLiteral("Record"), 3);
        record->setCheckable(true);
        record->setChecked(true);
        m_menu->addSeparator();
        // A QActionGroup is exclusive by default, so the two stream actions act as radio items
        // with "Main stream" checked.
        auto* group = new QActionGroup(m_menu);
        for (int i = 0; i < 2; ++i) {
            QAction* stream = add(m_menu, i == 0 ? QStringLiteral("Main stream") : QStringLiteral("Sub stream"), 4 + i);
            stream->setCheckable(true);
            group->addAction(stream);
            stream->setChecked(i == 0);
        }
        // The doubled ampersand shows one literal "&" rather than marking a mnemonic.
        QAction* disabled = add(m_menu, QStringLiteral("Close && stop"), 6);
        disabled->setEnabled(false);
        QMenu* sub = m_menu->addMenu(QStringLiteral("&Layout"));
        add(sub, QStringLiteral("4 panes"), 7);
        m_menu->addSeparator();
        QAction* active = add(m_menu, QStringLiteral("Full screen"), 8);
        CMenuXP::EnableForWindow(this, TRUE);
        // The menu is enabled and attached to this window before popup, so it opens already drawn
        // in the skinned style.
        CMenuXP::AttachMenu(this, m_menu);
        m_menu->popup(QPoint(920, 324));
        // Making "Full screen" the active action shows the highlighted row without any real
        // pointer over the menu.
        m_menu->setActiveAction(active);
    }

    // The two splitter grips on the splitter bars' colour.
    class CGrips : public QWidget {
    public:
        explicit CGrips(QWidget* parent) : QWidget(parent) {
            m_horizontal.LoadBitmap(202);
            m_vertical.LoadBitmap(203);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            // Each grip is centred on a 9 px bar of the splitter colour. For example, a 40 px wide
            // horizontal grip would start at x (300 - 40) / 2 = 130.
            painter.fillRect(QRect(0, 0, 300, 9), ColorFromColorRef(0x1C1C1C));
            QRect h((300 - m_horizontal.GetWidth()) / 2, 0, m_horizontal.GetWidth(), m_horizontal.GetHeight());
            m_horizontal.Draw(&painter, &h);
            // The vertical bar starts 20 px below the horizontal one, and its grip is centred in
            // its 90 px height.
            painter.fillRect(QRect(0, 20, 9, 90), ColorFromColorRef(0x1C1C1C));
            QRect v(0, 20 + (90 - m_vertical.GetHeight()) / 2, m_vertical.GetWidth(), m_vertical.GetHeight());
            m_vertical.Draw(&painter, &v);
        }

    private:
        CDibBitmap m_horizontal;
        CDibBitmap m_vertical;
    };

    // The order of this list is the order BuildButtons pushes, and SetStates depends on it through
    // fixed indices.
    std::vector<CSkinButton*> m_states;
    CCheckComboBox* m_checkOpen = nullptr;
    CCJFlatComboBox* m_flatHot = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The client look is set up before any control is built, so every control is created under it.
    SetupClientLook(app);
    // The pointer away from every control, so that no real hover interferes.
    QCursor::setPos(1270, 1010);
    // The hook is installed before the sheet exists and removed only after the event loop ends,
    // covering the menu's whole life.
    CMenuXP::InstallHook();
    CSheet sheet;
    sheet.show();
    // After the 300 ms delay the window is shown, which SetStates needs. Because the sheet is the
    // timer's context, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(300, &sheet, [&sheet] { sheet.SetStates(); });
    QTimer::singleShot(120000, &app, &QApplication::quit);
    int result = app.exec();
    CMenuXP::RemoveHook();
    return result;
}
