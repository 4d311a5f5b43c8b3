/*
 * Builds the audio page's five labelled lists and its Set button, and binds each list to a 4-byte
 * field of the 20-byte audio block. InitPage fills the lists; each item's data is the value the
 * block holds. Load reads the block with CFG_AUDIO and shows it through the binding, and Set
 * stores the lists back into the block before sending it as one CFG_AUDIO write.
 */
#include "CAudioPage.h"

#include <QComboBox>
#include <QPushButton>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "controls/CAutoWidthComboBox.h"

namespace {
// Byte offsets of the five 4-byte fields, 20 bytes in all; their order in the block is not the
// order of the rows on the page.
constexpr size_t kCoding = 0, kRate = 4, kWidth = 8, kChannels = 12, kLength = 16;
}  // namespace

CAudioPage::CAudioPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(263, QStringLiteral("音频采样率："), 21, 17, 66);
    m_pRate = Add<CAutoWidthComboBox>(1079, 90, 15, 100, 14);
    AddLabel(262, QStringLiteral("采样位宽："), 21, 37, 66);
    m_pWidth = Add<CAutoWidthComboBox>(1080, 90, 35, 100, 14);
    AddLabel(427, QStringLiteral("声道："), 21, 57, 66);
    m_pChannels = Add<CAutoWidthComboBox>(1081, 90, 55, 100, 14);
    AddLabel(428, QStringLiteral("编码类型："), 21, 77, 66);
    m_pCoding = Add<CAutoWidthComboBox>(1082, 90, 75, 100, 14);
    AddLabel(429, QStringLiteral("数据长度："), 21, 97, 66);
    m_pLength = Add<CAutoWidthComboBox>(1083, 90, 95, 100, 14);
    m_pSet = AddActionButton(574, QStringLiteral("设置"), 511);

    // Every field goes through this one binding, which Load's ShowBlock uses to fill the lists and
    // OnSet uses to store them.
    m_pFields = new CBlockBinding(m_audio, this);
    m_pFields->Combo(m_pCoding, kCoding, 4);
    m_pFields->Combo(m_pRate, kRate, 4);
    m_pFields->Combo(m_pWidth, kWidth, 4);
    m_pFields->Combo(m_pChannels, kChannels, 4);
    m_pFields->Combo(m_pLength, kLength, 4);

    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CAudioPage::InitPage() {
    m_pCoding->addItem(QStringLiteral("G711 ALAW"), 0);
    m_pCoding->addItem(QStringLiteral("G711 ULAW"), 1);
    m_pCoding->addItem(QStringLiteral("PCM"), 2);
    // Rate and length items carry the number itself as data (44100, 2048), while coding, width and
    // channels carry a code from 0.
    for (int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000}) m_pRate->addItem(QString::number(rate), rate);
    m_pWidth->addItem(QStringLiteral("8bit"), 0);
    m_pWidth->addItem(QStringLiteral("16bit"), 1);
    m_pWidth->addItem(QStringLiteral("32bit"), 2);
    m_pChannels->addItem(LangText(825), 0);
    m_pChannels->addItem(LangText(826), 1);
    for (int length : {320, 1024, 2048, 3072, 4096}) m_pLength->addItem(QString::number(length), length);
    for (QComboBox* combo : {m_pCoding, m_pRate, m_pWidth, m_pChannels, m_pLength}) combo->setCurrentIndex(0);
    // Set is registered with m_audio, the block it sends.
    AddSender(m_pSet, {&m_audio});
}

Flow<> CAudioPage::Load() { co_await ShowBlock(m_audio, *m_pFields, CFG_AUDIO); }

Action CAudioPage::OnSet() {
    // Nothing is sent when MaySend refuses the button or the lists cannot be stored into the
    // block.
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    co_await SendBlocks(&m_audio, CFG_AUDIO);
}
