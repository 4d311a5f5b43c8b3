#pragma once
// The speed index of a playing pane, shared by the remote and the local
// playback bars: 0 normal, 1..4 = 2x, 4x, 8x, 16x, 7..10 = 1/2, 1/4, 1/8,
// 1/16. The bars keep to 1/16..16x, so indexes 5, 6, 11 and 12 (32x, 64x,
// 1/32, 1/64) never come out of these steps.

// The index after one successful "slower"; -1 when the bar refuses the step
// (already at 1/16, or an index the bars never set).
int SlowerSpeedIndex(int nIndex);

// The index after one successful "faster"; -1 when the bar refuses it.
int FasterSpeedIndex(int nIndex);
