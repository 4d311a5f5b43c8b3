/*
 * Binds one event-capture block for the device to four numeric edits and two combo lists through a
 * CBlockBinding. Load shows the block through the binding. OnSet stores the controls back and
 * sends the block only if both MaySend and Store succeed.
 */
#include "CVideoOutPage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CNumEdit.h"

namespace {
// Byte offsets in the block; the gaps give the widths. Pre-record runs from 0 to post-record at 4,
// profile from 12 to audio at 16, audio is one byte up to interval at 17, and interval runs to
// frames at 21. Bytes 8 to 11 are bound to no control.
constexpr size_t kPreRecord = 0, kPostRecord = 4, kProfile = 12, kAudio = 16, kSnapInterval = 17, kSnapFrames = 21;
}  // namespace

CVideoOutPage::CVideoOutPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddGroup(263, QStringLiteral("事件录像"), 7, 7, 220, 100);
    AddLabel(431, QStringLiteral("预录时长(秒)："), 21, 27, 70);
    auto* pre = Add<CNumEdit>(1330, 95, 25, 100, 14);
    AddLabel(433, QStringLiteral("续录时长(秒)："), 21, 47, 70);
    auto* post = Add<CNumEdit>(1331, 95, 45, 100, 14);
    AddLabel(434, QStringLiteral("码流选择："), 21, 67, 70);
    QComboBox* profile = Add<CAutoWidthComboBox>(1334, 95, 65, 110, 14);
    AddLabel(435, QStringLiteral("音频录制："), 21, 87, 70);
    QComboBox* audio = Add<CAutoWidthComboBox>(1220, 95, 85, 110, 14);
    AddGroup(262, QStringLiteral("截图"), 7, 115, 220, 60);
    AddLabel(436, QStringLiteral("频率(秒)："), 21, 135, 70);
    auto* interval = Add<CNumEdit>(1332, 95, 133, 100, 14);
    AddLabel(437, QStringLiteral("续录帧数："), 21, 155, 70);
    auto* frames = Add<CNumEdit>(1333, 95, 153, 100, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    // Pre-record allows 0 to 8 seconds, and the snapshot interval must be at least 1 second.
    pre->SetRange(0, 8);
    post->SetRange(0, 65535);
    interval->SetRange(1, 3600);
    frames->SetRange(0, 65535);
    m_pFields = new CBlockBinding(m_capture, this);
    m_pFields->Number(pre, kPreRecord);
    m_pFields->Number(post, kPostRecord);
    m_pFields->Combo(profile, kProfile, 4);
    // Audio is a one-byte field, matching its single byte before the interval at 17.
    m_pFields->Combo(audio, kAudio, 1);
    m_pFields->Number(interval, kSnapInterval);
    m_pFields->Number(frames, kSnapFrames);

    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CVideoOutPage::InitPage() {
    auto* profile = static_cast<QComboBox*>(GetDlgItem(1334));
    auto* audio = static_cast<QComboBox*>(GetDlgItem(1220));
    // Profile items use text ids 835 to 837 with values 0 to 2. These are the same pairs the
    // schedule editor uses for a period's stream.
    for (UINT id = 835; id <= 837; ++id) profile->addItem(LangText(id), static_cast<int>(id - 835));
    audio->addItem(LangText(838), 0);
    audio->addItem(LangText(839), 1);
    profile->setCurrentIndex(0);
    audio->setCurrentIndex(0);
    AddSender(m_pSet, {&m_capture});
}

Flow<> CVideoOutPage::Load() { co_await ShowBlock(m_capture, *m_pFields, CFG_EVENT_CAPTURE); }

Action CVideoOutPage::OnSet() {
    // If MaySend refuses, Store is not called and the controls stay unstored.
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    co_await SendBlocks(&m_capture, CFG_EVENT_CAPTURE);
}
