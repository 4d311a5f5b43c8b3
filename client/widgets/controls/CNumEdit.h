#pragma once
// An edit for non-negative decimal numbers with a range (SetRange before
// use; the default range 0..0 turns every typed digit above 0 into 0).
// Typing takes digits only; a digit that would make the number exceed the
// maximum replaces the text by the maximum. Leaving the field clamps it:
// at or below the minimum it becomes the minimum, at or above the maximum
// the maximum. Numbers are read as the original's atoi did, but saturating
// at 32 bits instead of overflowing, and compared unsigned, so a pasted
// negative number counts as large ("-5" becomes the maximum).
// textChanged fires for these changes too.
//
// Life: a child of its dialog or page. GUI thread only.
#include <QLineEdit>

class CNumEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CNumEdit(QWidget* pParent = nullptr) : QLineEdit(pParent) {}
    ~CNumEdit() override = default;

    // Stored as given, no checks.
    void SetRange(int nMin, int nMax) {
        m_nMin = nMin;
        m_nMax = nMax;
    }
    int GetMin() const { return m_nMin; }
    int GetMax() const { return m_nMax; }

    // Leading blanks, a sign, then digits up to the first other character;
    // saturated to the 32-bit range; 0 when there are no digits.
    static int ReadNumber(const QString& strText);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // TRUE when the typed character was handled here (dropped, the text set
    // to the maximum).
    bool ReplacedByMax(QChar ch);

    int m_nMin = 0;
    int m_nMax = 0;
};
