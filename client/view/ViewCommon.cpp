/*
 * Looks up windows in the application data's registry: the main panel at slot 1, and the bars of
 * modes 0..2 at slots 3, 6 and 8.
 */
#include "ViewCommon.h"

#include "MessageDelivery.h"
#include "UserMessages.h"

void RefreshMainView() {
    if (QWidget* main = ViewData()->GetWindow(1)) SendUserMessage(main, UM_REFRESH_VIEW);
}

QWidget* ViewBarOf(int nViewMode) {
    static constexpr int kSlots[3] = {3, 6, 8};
    if (nViewMode < 0 || nViewMode > 2) return nullptr;
    return ViewData()->GetWindow(kSlots[nViewMode]);
}
