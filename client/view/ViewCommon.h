#pragma once
// Small services every viewing window uses. GUI thread only.
#include "CClientData.h"

// The application data (asserts the GUI thread).
inline CClientData* ViewData() { return CClientData::GetInstance(); }

// Tells the main panel (window-registry slot 1) that what a pane shows, or
// which pane is selected, changed.
void RefreshMainView();

// The control bar of a view mode (registry slot 3, 6 or 8), null for
// another mode or an empty slot.
QWidget* ViewBarOf(int nViewMode);
