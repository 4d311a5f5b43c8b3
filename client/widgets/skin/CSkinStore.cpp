/*
 * Holds one lazily made skin store whose constructor decodes every image slot and then builds the
 * fonts from kFonts.
 */
#include "CSkinStore.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

#include "CSkinResources.h"
#include "ClientLook.h"

namespace {
std::unique_ptr<CSkinStore>& Instance() {
    static std::unique_ptr<CSkinStore> instance;
    return instance;
}
}  // namespace

CSkinStore* CSkinStore::GetInstance() {
    // A call from a thread other than the application's fails this assertion in debug builds.
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    // Made on first use, not during static initialisation.
    if (!Instance()) Instance().reset(new CSkinStore());
    return Instance().get();
}

// After this, the next GetInstance builds and loads a new store.
void CSkinStore::ReleaseInstance() { Instance().reset(); }

CSkinStore::CSkinStore() {
    LoadImages();
    // Made in the order 2, 3, 1, 0 from one description.
    for (int index : {2, 3, 1, 0}) m_font[index] = LogFont(kFonts[index].nHeight, kFonts[index].nWeight);
}

void CSkinStore::LoadImages() {
    CSkinResources::Init();
    for (int slot = 0; slot < kImageCount; ++slot) {
        QImage image(CSkinResources::PngPath(kSlotIds[slot]));
        m_img[slot] = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
    }
}
