#pragma once
// The arrows beside a numeric edit (its buddy): a click on an arrow, or the
// Up and Down keys in the edit, step the edit's number by one within the
// range. The edit shows what the device sent as it is (an hour of 30 stays
// 30) until it is stepped or typed into; a step lands inside the range.
//
// Life: a child of its page, placed right of its edit; the buddy must live
// as long as it. GUI thread only.
#include <QWidget>

class CNumEdit;
class QToolButton;

class CSpinButton : public QWidget {
    Q_OBJECT

public:
    CSpinButton(CNumEdit* pBuddy, QWidget* pParent);
    ~CSpinButton() override = default;

    void SetRange(int nMin, int nMax);
    CNumEdit* Buddy() const { return m_pBuddy; }
    // +1 up, -1 down.
    void Step(int nDelta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CNumEdit* m_pBuddy;
    QToolButton* m_pUp;
    QToolButton* m_pDown;
    int m_nMin = 0;
    int m_nMax = 0;
};
