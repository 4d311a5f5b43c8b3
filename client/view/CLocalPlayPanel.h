#pragma once
// The local playback bar (template 556): until the viewing windows are
// built, a framed panel that plays nothing; it clears the local playback
// records when it is made. The operations the shell calls are virtual, so
// that tests put probes in their place.
#include "CChildPanel.h"

class CLocalPlayPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 556;

    explicit CLocalPlayPanel(QWidget* pParent);
    ~CLocalPlayPanel() override = default;

    // Clears the 16 local playback records.
    virtual void StopAll();
    virtual void UpdateButtons();

protected:
    void paintEvent(QPaintEvent* event) override;
};
