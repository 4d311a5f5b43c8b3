#pragma once
// What the alarm blocks' linkage arrays hold, and the lists that edit
// them: the record and snapshot arrays have 16 channels, the output arrays
// 8 outputs, the name lists 8 names, whatever the device counts; a list
// stops at its array.
#include <cstddef>

#include "WinTypes.h"

class QComboBox;
struct DeviceRecord;

constexpr size_t kLinkChannels = 16;
constexpr size_t kLinkOutputs = 8;
constexpr size_t kLinkNames = 8;

// The channels, outputs and inputs a linkage or name list shows.
int LinkChannelCount(const DeviceRecord& dev);
int LinkOutputCount(const DeviceRecord& dev);
int NamedInputCount(const DeviceRecord& dev);
int NamedOutputCount(const DeviceRecord& dev);
// The sound modes: long tone (text 900, 0), ticking (901, 1); the first
// selected.
void FillSoundModes(QComboBox* pCombo);
