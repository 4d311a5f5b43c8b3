// The skin store: every slot decoded from its resource once, the fonts.
#include <gtest/gtest.h>

#include "CClientTest.h"
#include "CSkinResources.h"
#include "skin/CSkinStore.h"
#include "skin/ClientLook.h"

using namespace clientkit;

namespace {

using SkinStoreTest = CClientTest;

// All kImageCount slots must be non-null. Five sampled slots must also equal the PNG of their
// resource id, converted to ARGB32, so the comparison works pixel by pixel in the store's format.
TEST_F(SkinStoreTest, EverySlotHoldsItsResource) {
    CSkinStore* store = CSkinStore::GetInstance();
    ASSERT_NE(store, nullptr);
    for (int slot = 0; slot < CSkinStore::kImageCount; ++slot)
        EXPECT_FALSE(store->m_img[slot].isNull()) << "slot " << slot;
    // Each pair is a slot index and a resource id. The mapping is not sequential, so each pair is
    // checked on its own.
    const std::pair<int, int> probes[] = {{0, 535}, {10, 392}, {139, 393}, {165, 314}, {200, 435}};
    for (auto [slot, id] : probes) {
        QImage resource(CSkinResources::PngPath(id));
        ASSERT_FALSE(resource.isNull()) << id;
        EXPECT_EQ(store->m_img[slot], resource.convertToFormat(QImage::Format_ARGB32)) << "slot " << slot;
    }
    EXPECT_EQ(store->m_img[10].size(), QSize(40, 208));
    EXPECT_EQ(store->m_img[165].size(), QSize(96, 12));
}

TEST_F(SkinStoreTest, SecondGetInstanceLoadsNothing) {
    CSkinStore* first = CSkinStore::GetInstance();
    // cacheKey is compared instead of pixels, because a fresh decode would give a new key even
    // with identical content.
    qint64 key = first->m_img[0].cacheKey();
    CSkinStore* second = CSkinStore::GetInstance();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->m_img[0].cacheKey(), key) << "the image was not decoded again";
}

TEST_F(SkinStoreTest, FontsInTheirOrder) {
    CSkinStore* store = CSkinStore::GetInstance();
    const struct {
        int height;
        QFont::Weight weight;
    } expected[] = {{20, QFont::DemiBold}, {16, QFont::DemiBold}, {14, QFont::DemiBold}, {14, QFont::Medium}};
    for (int i = 0; i < CSkinStore::kFontCount; ++i) {
        EXPECT_EQ(store->m_font[i].family(), QStringLiteral("Tahoma")) << i;
        // The expected heights are passed through LogFontPixelSize before being compared with the
        // font's pixel size.
        EXPECT_EQ(store->m_font[i].pixelSize(), LogFontPixelSize(expected[i].height)) << i;
        EXPECT_EQ(store->m_font[i].weight(), expected[i].weight) << i;
    }
}

}  // namespace
