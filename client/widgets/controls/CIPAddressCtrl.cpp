/*
 * Builds an IPv4 field from four frameless line edits with three dot labels between them, on a
 * frame painted as a line-edit panel. Each part's validator admits up to three digits. On user
 * edits, textEdited clamps the part to 255 and moves the focus on; textChanged emits
 * addressChanged for any change. An event filter on the parts handles pasting a whole address and
 * moving between parts with dot, space, Backspace and the arrow keys. It also repaints the frame
 * when a part's focus changes. resizeEvent lays the parts and dots out inside the panel's frame
 * width, and ParseAddress serves both SetAddress and paste.
 */
#include "CIPAddressCtrl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {
constexpr int kMaxPart = 255;
constexpr int kDotWidth = 6;
}  // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* pParent) : QFrame(pParent) {
    // Framed as the dialogs' line edits are (paintEvent): a styled panel's
    // frame lay under the parts at a scale factor of 2 and was lost.
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Base);
    // With the first part as focus proxy (below), tabbing into the control lands in part 0.
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < 4; ++i) {
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        part->setAlignment(Qt::AlignCenter);
        part->setMaxLength(3);
        // The validator admits digits only; the 255 limit is applied in OnPartEdited.
        part->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), part));
        part->installEventFilter(this);
        // textEdited fires only on user input, so clamping and auto-advance never run for
        // SetAddress or ClearAddress.
        connect(part, &QLineEdit::textEdited, this, [this, i] { OnPartEdited(i); });
        // Fires once for each part whose text changes, so one SetAddress can emit up to four
        // addressChanged.
        connect(part, &QLineEdit::textChanged, this, [this] { emit addressChanged(); });
        m_parts[static_cast<size_t>(i)] = part;
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            // On the parts' ground, not partly on the panel's inner shadow.
            dot->setBackgroundRole(QPalette::Base);
            dot->setAutoFillBackground(true);
            // resizeEvent finds each dot by this name.
            dot->setObjectName(QStringLiteral("dot%1").arg(i));
        }
    }
    setFocusProxy(m_parts[0]);
}

bool CIPAddressCtrl::ParseAddress(const QString& strText, std::array<int, 4>* pOut) {
    QStringList fields = strText.trimmed().split(QLatin1Char('.'));
    if (fields.size() != 4) return false;
    std::array<int, 4> parts{};
    for (int i = 0; i < 4; ++i) {
        const QString& field = fields[i];
        if (field.isEmpty() || field.size() > 10) return false;
        for (QChar c : field)
            if (!c.isDigit() || c.unicode() > 0x7F) return false;
        parts[static_cast<size_t>(i)] = std::min(field.toInt(), kMaxPart);
    }
    *pOut = parts;
    return true;
}

QString CIPAddressCtrl::GetAddress() const {
    std::array<int, 4> parts = GetParts();
    return QStringLiteral("%1.%2.%3.%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

std::array<int, 4> CIPAddressCtrl::GetParts() const {
    std::array<int, 4> parts{};
    // A blank part reads as 0 through toInt, so a blank control gives 0.0.0.0.
    for (size_t i = 0; i < 4; ++i) parts[i] = std::min(m_parts[i]->text().toInt(), kMaxPart);
    return parts;
}

void CIPAddressCtrl::SetAddress(const QString& strAddress) {
    std::array<int, 4> parts{};
    // Any text that does not parse leaves all four parts blank.
    if (!ParseAddress(strAddress, &parts)) {
        ClearAddress();
        return;
    }
    for (size_t i = 0; i < 4; ++i) m_parts[i]->setText(QString::number(parts[i]));
}

void CIPAddressCtrl::ClearAddress() {
    for (QLineEdit* part : m_parts) part->clear();
}

bool CIPAddressCtrl::IsBlank() const {
    return std::all_of(m_parts.begin(), m_parts.end(), [](const QLineEdit* p) { return p->text().isEmpty(); });
}

void CIPAddressCtrl::OnPartEdited(int i) {
    QLineEdit* part = m_parts[static_cast<size_t>(i)];
    // Typing "300" turns the part into "255" before addressEdited is emitted.
    if (part->text().toInt() > kMaxPart) part->setText(QString::number(kMaxPart));
    emit addressEdited();
    // A third digit with the cursor at the end moves on to the next part. That part's text is
    // selected, so further typing replaces it.
    if (part->text().size() == 3 && part->cursorPosition() == 3 && i < 3) FocusPart(i + 1, false);
}

// Going back puts the cursor after the last digit; going forward selects the whole part.
void CIPAddressCtrl::FocusPart(int i, bool bAtEnd) {
    QLineEdit* part = m_parts[static_cast<size_t>(i)];
    part->setFocus();
    if (bAtEnd)
        part->end(false);
    else
        part->selectAll();
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    auto it = std::find(m_parts.begin(), m_parts.end(), watched);
    // The frame shows the focus of any part.
    if (it != m_parts.end() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    // Only key presses in a part get past this point.
    if (it == m_parts.end() || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    int i = static_cast<int>(it - m_parts.begin());
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* part = *it;
    if (key->matches(QKeySequence::Paste)) {
        std::array<int, 4> parts{};
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // Only text that parses as a full address is taken over. Anything else falls through to
        // the part's own paste, where the validator filters it.
        if (clipboard != nullptr && ParseAddress(clipboard->text(), &parts)) {
            SetAddress(clipboard->text());
            emit addressEdited();
            return true;
        }
    }
    if (key->text() == QLatin1String(".") || key->text() == QLatin1String(" ")) {
        // Dot and space are always consumed but move on only from a non-empty part, so "1..2" does
        // not skip a blank part.
        if (!part->text().isEmpty() && i < 3) FocusPart(i + 1, false);
        return true;
    }
    // Backspace at the start with no selection moves to the end of the previous part without
    // deleting anything there.
    if (key->key() == Qt::Key_Backspace && part->cursorPosition() == 0 && !part->hasSelectedText() && i > 0) {
        FocusPart(i - 1, true);
        return true;
    }
    if (key->key() == Qt::Key_Right && part->cursorPosition() == part->text().size() && i < 3) {
        FocusPart(i + 1, false);
        return true;
    }
    if (key->key() == Qt::Key_Left && part->cursorPosition() == 0 && i > 0) {
        FocusPart(i - 1, true);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Paint and resize share this option, so the laid-out area matches the frame that is drawn.
// HasFocus follows whichever part has focus.
QStyleOptionFrame CIPAddressCtrl::PanelOption() const {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (std::any_of(m_parts.begin(), m_parts.end(), [](const QLineEdit* p) { return p->hasFocus(); }))
        option.state |= QStyle::State_HasFocus;
    return option;
}

void CIPAddressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QStyleOptionFrame option = PanelOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void CIPAddressCtrl::resizeEvent(QResizeEvent*) {
    // Inside the panel's frame, as a line edit keeps its text.
    const int frame = PanelOption().lineWidth;
    QRect area = rect().adjusted(frame + 1, frame, -frame - 1, -frame);
    // A width of 130 with a 2 px frame leaves 124. Minus three 6 px dots that is 106, so each part
    // is 26 px wide and 2 px stay unused on the right.
    int partWidth = std::max(0, (area.width() - 3 * kDotWidth) / 4);
    int x = area.x();
    for (int i = 0; i < 4; ++i) {
        m_parts[static_cast<size_t>(i)]->setGeometry(x, area.y(), partWidth, area.height());
        x += partWidth;
        if (i < 3) {
            if (auto* dot = findChild<QLabel*>(QStringLiteral("dot%1").arg(i))) dot->setGeometry(x, area.y(), kDotWidth, area.height());
            x += kDotWidth;
        }
    }
}
