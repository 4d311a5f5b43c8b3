#include "CSkinResources.h"

// Q_INIT_RESOURCE declares the resource's function, which must not be
// inside a class or namespace.
static void InitSkinResource() {
    Q_INIT_RESOURCE(orv_skin);
}

void CSkinResources::Init() {
    static const bool done = (InitSkinResource(), true);
    (void)done;
}

QString CSkinResources::PngPath(int id) {
    return QStringLiteral(":/skin/png/%1.png").arg(id);
}

QString CSkinResources::BitmapPath(int id) {
    return QStringLiteral(":/skin/bitmap/%1.png").arg(id);
}

QString CSkinResources::IconPath(int id, int size) {
    return QStringLiteral(":/skin/icon/%1_%2.png").arg(id).arg(size);
}
