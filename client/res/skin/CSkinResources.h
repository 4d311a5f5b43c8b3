// The baked skin inside the program: where each image lies in the Qt
// resource tree. The PNGs are rendered from svg/ at build time (see
// manifest.tsv); nothing here is drawn by hand.
#pragma once

#include <QString>

class CSkinResources {
public:
    // Registers the skin's resources; the program calls it once before the
    // first image is loaded (a static library's resources are not
    // registered by themselves). Calling it again does no harm.
    static void Init();

    // ":/skin/png/<id>.png": a skin image of the skin store.
    static QString PngPath(int id);
    // ":/skin/bitmap/<id>.png": a bitmap, without alpha.
    static QString BitmapPath(int id);
    // ":/skin/icon/<id>_<size>.png": an icon at one of its sizes.
    static QString IconPath(int id, int size);
};
