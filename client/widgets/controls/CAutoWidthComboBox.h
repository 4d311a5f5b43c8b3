#pragma once
// A drop-down list that widens its list, when it opens, to its widest item
// text plus a scroll bar and the width of "0" (never narrower than the
// combo itself). A plain QComboBox otherwise.
//
// Life: a child of its dialog or page. GUI thread only.
#include <QComboBox>

class CAutoWidthComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CAutoWidthComboBox(QWidget* pParent = nullptr) : QComboBox(pParent) {}
    ~CAutoWidthComboBox() override = default;

    // The width the list takes when it opens.
    int DroppedWidth() const;
    void showPopup() override;
};
