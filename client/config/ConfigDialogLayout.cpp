/*
 * Computes the configuration dialog's tree, title and page-area places for a client size, and the
 * least client size that still shows them; both work from the designed places, taking width from
 * the tree before the page area.
 */
#include "ConfigDialogLayout.h"

#include <algorithm>

#include "DialogUnits.h"

namespace {
// What the page area keeps at the least, beside the tree and below the
// title: a row of buttons and a few rows above it.
constexpr int kPageMinWidth = 120;
constexpr int kPageMinHeight = 120;
}  // namespace

QSize ConfigDialogDesignedSize() { return {DluToPxX(684), DluToPxY(374)}; }

QSize ConfigDialogMinimumSize(int nTreeLeast) {
    const ConfigDialogPlaces designed = ConfigDialogLayout(ConfigDialogDesignedSize());
    const int rightMargin = ConfigDialogDesignedSize().width() - designed.rcPageFrame.right() - 1;
    const int bottomMargin = ConfigDialogDesignedSize().height() - designed.rcPageFrame.bottom() - 1;
    const int gap = designed.rcPageFrame.left() - designed.rcTreeFrame.right() - 1;
    const int tree = std::clamp(nTreeLeast, kConfigTreeMinWidth, designed.rcTreeFrame.width());
    return {designed.rcTreeFrame.left() + tree + gap + kPageMinWidth + rightMargin,
            designed.rcPageFrame.top() + kPageMinHeight + bottomMargin};
}

ConfigDialogPlaces ConfigDialogLayout(QSize client, int nTreeLeast) {
    ConfigDialogPlaces places{DluRect(7, 7, 99, 360), DluRect(109, 7, 568, 14), DluRect(109, 22, 568, 345)};
    const QSize designed = ConfigDialogDesignedSize();
    const int narrower = std::max(0, designed.width() - client.width());
    const int lower = std::max(0, designed.height() - client.height());
    const int treeLeast = std::max(nTreeLeast, kConfigTreeMinWidth);
    // Example: the client is 60 px narrower than designed, the tree frame is 150 px wide and 110
    // must stay: the tree gives 40, the title and page area shift left 40 and their right edges
    // 60, so the page area loses the other 20.
    const int treeGives = std::min(narrower, std::max(0, places.rcTreeFrame.width() - treeLeast));
    places.rcTreeFrame.adjust(0, 0, -treeGives, -lower);
    places.rcTitle.adjust(-treeGives, 0, -narrower, 0);
    places.rcPageFrame.adjust(-treeGives, 0, -narrower, -lower);
    return places;
}
