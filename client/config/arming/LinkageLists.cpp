/*
 * Caps each device count at the size of the array its list edits, so no list offers an entry past
 * its array, and fills the sound-mode list with its two items.
 */
#include "LinkageLists.h"

#include <QComboBox>
#include <algorithm>

#include "CLangManager.h"
#include "CRemoteConfigPage.h"

namespace {
// A count above the limit gives the limit: 20 channels against 16 gives 16, and a count of 5 stays
// 5.
int AtMost(int count, size_t limit) { return std::min(count, static_cast<int>(limit)); }
}  // namespace

int LinkChannelCount(const DeviceRecord& dev) { return AtMost(CRemoteConfigPage::ChannelCount(dev), kLinkChannels); }

int LinkOutputCount(const DeviceRecord& dev) { return AtMost(CRemoteConfigPage::AlarmOutCount(dev), kLinkOutputs); }

int NamedInputCount(const DeviceRecord& dev) { return AtMost(CRemoteConfigPage::AlarmInCount(dev), kLinkNames); }

int NamedOutputCount(const DeviceRecord& dev) { return AtMost(CRemoteConfigPage::AlarmOutCount(dev), kLinkNames); }

void FillSoundModes(QComboBox* pCombo) {
    pCombo->addItem(LangText(900), 0);
    pCombo->addItem(LangText(901), 1);
    pCombo->setCurrentIndex(0);
}
