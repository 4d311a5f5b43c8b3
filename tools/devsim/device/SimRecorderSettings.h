#pragma once
// Settings a recorder in use would hold, in place of the simulator's fixture
// bytes, so that every configuration page a client opens shows readable,
// in-range values: the demo devices and the configuration screenshots.
#include "CDeviceSimulator.h"

namespace devsim {

// Device-wide pages (network, mail, maintenance, storage, audio, events),
// every channel's pages (overlay, mask, schedules, motion, occlusion,
// video loss, snapshots), four named alarm inputs and two outputs, two disks.
// The device and channel names stay as they are.
void DressAsRecorderInUse(CDeviceSimulator& sim);

}  // namespace devsim
