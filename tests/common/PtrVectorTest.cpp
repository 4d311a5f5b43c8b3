/*
 * Tests a vector that owns its items, a decoder manager's reference count, and a handle table.
 * Item appends its value to a caller's list when destroyed, so a test can check which items were
 * freed and in what order. SinkCapture collects each debug log line while it lives and clears the
 * test sink at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDecoderManage.h"
#include "CHandleTable.h"
#include "CPtrVectorTemplate.h"
#include "DebugSink.h"

namespace {

struct Item {
    // gone may be null; then the destructor records nothing.
    explicit Item(int v, std::vector<int>* gone = nullptr) : value(v), destroyed(gone) {}
    virtual ~Item() {
        if (destroyed) destroyed->push_back(value);
    }
    int value;
    std::vector<int>* destroyed;
};

struct SinkCapture {
    SinkCapture() { OrvSetDebugSinkForTest([this](const char* t) { lines.emplace_back(t); }); }
    ~SinkCapture() { OrvSetDebugSinkForTest({}); }
    std::vector<std::string> lines;
};

TEST(PtrVector, DuplicateIsRefusedAndLogged) {
    SinkCapture sink;
    CPtrVectorTemplate<Item> vec;
    auto owned = std::make_unique<Item>(1);
    Item* raw = owned.get();
    ASSERT_TRUE(vec.AddPtrObject(std::move(owned)));
    EXPECT_FALSE(vec.AddPtrObject(std::unique_ptr<Item>(raw)));
    EXPECT_EQ(vec.GetSize(), 1u);
    ASSERT_EQ(sink.lines.size(), 1u);
    // rfind with position 0 only matches at the start, so this checks the logged line begins with
    // the prefix.
    EXPECT_EQ(sink.lines[0].rfind("[ERROR]CPtrVectorTemplate::AddPtrObject(", 0), 0u);
    EXPECT_EQ(vec.FindPtrObject(nullptr), nullptr);
    EXPECT_EQ(vec.FindPtrObject(raw), raw);
}

TEST(PtrVector, ForEachModes) {
    std::vector<int> destroyed;
    CPtrVectorTemplate<Item> vec;
    for (int v : {1, 2, 3, 4, 5}) vec.AddPtrObject(std::make_unique<Item>(v, &destroyed));
    auto isEvenOrThree = [](Item* item, void*) { return item->value % 2 == 0 || item->value == 3; };
    auto isFour = [](Item* item, void*) { return item->value == 4; };

    auto found = vec.ForEachPtrObject(PTRVEC_FIND_FIRST, isFour, nullptr);
    EXPECT_EQ(reinterpret_cast<Item*>(found)->value, 4);
    // An unknown mode such as 99 returns 0.
    EXPECT_EQ(vec.ForEachPtrObject(99, isFour, nullptr), 0);

    // Neighbours 2, 3 and 4 all match: every one of them goes.
    EXPECT_EQ(vec.ForEachPtrObject(PTRVEC_DELETE_ALL_IF, isEvenOrThree, nullptr), 1);
    // Items 1 and 5 remain; the order 2, 3, 4 shows removal in list order.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(vec.GetSize(), 2u);
    // 4 is already gone, so nothing matches and 0 comes back.
    EXPECT_EQ(vec.ForEachPtrObject(PTRVEC_DELETE_FIRST_IF, isFour, nullptr), 0);

    int sum = 0;
    // The callback returns false for each item, so the walk visits both remaining ones: 1 + 5 = 6.
    vec.ForEachPtrObject(PTRVEC_CALL_ALL, [](Item* item, void* ctx) { *static_cast<int*>(ctx) += item->value; return false; }, &sum);
    EXPECT_EQ(sum, 6);
    vec.DeleteAllPtrObject();
    // The remaining items are destroyed in list order, 1 then 5, after the earlier three.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 4, 1, 5}));
}

TEST(DecoderManage, SecondAddRefLogsAndReleaseNeverDestroys) {
    SinkCapture sink;
    CDecoderManage manage;
    manage.AddRef();
    EXPECT_TRUE(sink.lines.empty());
    manage.AddRef();
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "[TIP]CDecoderManage RefCount=2\n");
    manage.Release();
    manage.Release();
    EXPECT_EQ(manage.GetRefCount(), 0u);
    // A Release at zero leaves the count at 0.
    manage.Release();
    EXPECT_EQ(manage.GetRefCount(), 0u);
}

TEST(HandleTable, IdsAreNeverReusedAndObjectsOutliveRemoval) {
    CHandleTable<int> table;
    uint32_t a = table.Add(std::make_shared<int>(1));
    uint32_t b = table.Add(std::make_shared<int>(2));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // The shared pointer taken here keeps the object alive after Remove.
    auto held = table.Find(a);
    EXPECT_TRUE(table.Remove(a));
    EXPECT_EQ(*held, 1);
    EXPECT_EQ(table.Find(a), nullptr);
    uint32_t c = table.Add(std::make_shared<int>(3));
    EXPECT_NE(c, a);
    // A null object gets no handle: Add returns 0.
    EXPECT_EQ(table.Add(nullptr), 0u);
}

}  // namespace
