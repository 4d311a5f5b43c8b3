#pragma once
// A four-part IPv4 address field: four number fields of 0..255 between
// dots in one frame drawn as a line edit's, as the dialogs' address
// controls. Typing a dot (or a
// space) moves to the next part, so does a third digit; Backspace in an
// empty part goes back to the previous one; a number above 255 becomes
// 255. A dotted address pasted into any part fills all four.
//
// Text: GetAddress gives "a.b.c.d" with a blank part read as 0, so a blank
// control gives "0.0.0.0" (IsBlank tells it apart); SetAddress takes a
// dotted address of four numbers (one above 255 is held at 255) and
// leaves the control blank for anything else. The property "text" is the
// same pair, so CtrlText and SetCtrlText work on it. addressChanged fires
// on every change, made by the user or the code; addressEdited only on what
// the user types or pastes, so a page can tell a field the user touched from
// one it filled itself.
//
// Life: a child of its dialog or page. GUI thread only.
#include <QFrame>
#include <QStyleOptionFrame>
#include <array>

class QLineEdit;

class CIPAddressCtrl : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString text READ GetAddress WRITE SetAddress)

public:
    explicit CIPAddressCtrl(QWidget* pParent = nullptr);
    ~CIPAddressCtrl() override = default;

    QString GetAddress() const;
    void SetAddress(const QString& strAddress);
    void ClearAddress();
    bool IsBlank() const;
    // The four numbers (blank parts 0).
    std::array<int, 4> GetParts() const;

    // The part 0..3 (for input and tests).
    QLineEdit* Part(int i) const { return m_parts[static_cast<size_t>(i)]; }

    // The four numbers of a dotted address, each held at 255; false (out
    // untouched) when the text is not four dot-separated numbers.
    static bool ParseAddress(const QString& strText, std::array<int, 4>* pOut);

signals:
    void addressChanged();
    void addressEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStyleOptionFrame PanelOption() const;
    void OnPartEdited(int i);
    void FocusPart(int i, bool bAtEnd);

    std::array<QLineEdit*, 4> m_parts{};
};
