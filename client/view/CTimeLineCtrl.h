#pragma once
// The time line of remote playback (control 249 of the time-line panel):
// until the viewing windows are built, it keeps the row count and the
// current row it is given and draws nothing. The operations the shell
// calls are virtual, so that tests put probes in their place.
#include <QWidget>

class CTimeLineCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CTimeLineCtrl(QWidget* pParent);
    ~CTimeLineCtrl() override = default;

    virtual void SetRowCount(int nRows);
    virtual void SetCurrentRow(int iRow);

    int GetRowCount() const { return m_nRows; }
    int GetCurrentRow() const { return m_iCurrentRow; }

private:
    int m_nRows = 16;
    int m_iCurrentRow = 0;
};
