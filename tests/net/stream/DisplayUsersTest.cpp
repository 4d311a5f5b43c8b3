// The count of streams per display, and the order of taking a display and
// deleting it: a pane's new stream is handed the window's display by the
// player while the old stream's stop may be deleting it on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "stream/CDisplayUsers.h"

namespace {

using namespace std::chrono_literals;

TEST(DisplayUsersTest, TheLastStreamOfADisplayDeletesIt) {
    CDisplayUsers users;
    EXPECT_EQ(users.Share([] { return ORV_Player_VideoHandle_t{7}; }), 7u);
    EXPECT_EQ(users.Share([] { return ORV_Player_VideoHandle_t{7}; }), 7u);
    EXPECT_EQ(users.Share([] { return ORV_Player_VideoHandle_t{0}; }), 0u) << "a display that could not be made";
    EXPECT_FALSE(users.Remove(7));
    EXPECT_TRUE(users.Remove(7));
    users.Deleted(7);
    EXPECT_FALSE(users.Remove(0));
}

// The player hands the new stream the display the old one's stop is
// deleting: the new stream waits for that deletion and takes the window's
// new display, never the one that goes.
TEST(DisplayUsersTest, ADisplayHandedOverWhileItIsDeletedIsMadeAnew) {
    CDisplayUsers users;
    ASSERT_EQ(users.Share([] { return ORV_Player_VideoHandle_t{7}; }), 7u);
    ASSERT_TRUE(users.Remove(7));  // the old stop, about to delete it
    std::atomic<bool> deleted{false};
    std::atomic<int> makes{0};
    auto taken = std::async(std::launch::async, [&] {
        return users.Share([&] {
            ++makes;
            return ORV_Player_VideoHandle_t{deleted ? 8u : 7u};
        });
    });
    EXPECT_EQ(taken.wait_for(200ms), std::future_status::timeout) << "taken while it was being deleted";
    deleted = true;
    users.Deleted(7);
    ASSERT_EQ(taken.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(taken.get(), 8u);
    EXPECT_EQ(makes.load(), 2);
    EXPECT_TRUE(users.Remove(8)) << "the new display has the one stream";
    users.Deleted(8);
}

}  // namespace
