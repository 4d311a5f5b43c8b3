// A contact sheet of the baked skin for review: every image enlarged on
// the colour or the button faces it is drawn on, grouped by the window
// that draws it, with its resource id.
#pragma once

#include <QImage>
#include <vector>

#include "CSkinManifest.h"

namespace skinbake {

class CContactSheet {
public:
    static QImage Render(const CSkinManifest& manifest, const std::vector<QImage>& images);

    // The looks a skinned button derives from one icon: brightened for
    // hover, darkened for pressed, grey and darkened when disabled.
    static QImage Brightened(const QImage& image, int amount);
    static QImage Greyed(const QImage& image);
};

}  // namespace skinbake
