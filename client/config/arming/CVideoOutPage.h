#pragma once
// Event capture (template 551, tree item "视频输出"): seconds recorded
// before and after an alarm event, the stream profile and audio of event
// recordings, and the interval and number of event snapshots. One block for
// the device; its reserved bytes go back as read.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class QPushButton;

class CVideoOutPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CVideoOutPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 551;

    Action OnSet();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    CBlockImage m_capture{25};
    CBlockBinding* m_pFields = nullptr;
    QPushButton* m_pSet = nullptr;  // 3
};
