#pragma once
// The start-up picture (bitmap 132, 399 x 238 pixels), shown centred on the
// screen without a frame for two seconds before the main window opens; it
// closes itself. Its texts are not translated (it has none).
//
// Life: made and run modally by the application at start. GUI thread.
#include <QImage>
#include <QTimer>

#include "CLangDialog.h"

class CSplashDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 131;
    static constexpr int kWidth = 399;
    static constexpr int kHeight = 238;

    explicit CSplashDlg(QWidget* pParent);
    ~CSplashDlg() override = default;

    BOOL OnInitDialog() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;
    QTimer m_timer;  // single shot: the end of the two seconds
};
