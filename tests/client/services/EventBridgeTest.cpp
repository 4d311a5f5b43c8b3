// Device events from the network library's threads to the GUI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDevEventBridge.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

// The record is packed: its fields are read by value, never bound to a
// reference.
uint32_t U32(uint32_t value) { return value; }

// Records the events it gets and the thread it got them on.
class CEventProbe : public QObject {
public:
    // The counter is shared so a test can still read it after the probe itself has been deleted.
    explicit CEventProbe(std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0))
        : m_count(std::move(count)) {}
    void OnDevNotify(const ORV_Net_DevNotify_t& event) {
        m_events.push_back(event);
        // Once one event arrives off the GUI thread, the flag stays false.
        m_bGuiThread = m_bGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        ++*m_count;
    }
    std::vector<ORV_Net_DevNotify_t> m_events;
    bool m_bGuiThread = true;
    std::shared_ptr<std::atomic<int>> m_count;
};

// The probe becomes the bridge's receiver.
void Attach(CEventProbe* probe) {
    // The lambda holds the raw probe pointer, so the probe has to be detached or outlive any
    // delivery.
    CDevEventBridge::Instance()->Attach(probe,
                                        [probe](const ORV_Net_DevNotify_t& event) { probe->OnDevNotify(event); });
}

class EventBridgeTest : public CClientTest {
protected:
    // Each test starts logged in to one simulated device stored in slot 0. It keeps that login
    // handle so the test can compare it with the dwHandle of each event.
    void SetUp() override {
        CClientTest::SetUp();
        InitNet();
        m_sim = &AddSimulator();
        CClientData* data = CClientData::GetInstance();
        StoreDevice(data, 0, *m_sim);
        ASSERT_TRUE(clientkit::LoginNow(data, 0, TRUE));
        m_hLogin = data->stDevice[0].dwLoginHandle;
    }
    CSimDevice* m_sim = nullptr;
    uint32_t m_hLogin = 0;
};

// Two events pushed from the simulator must arrive in order, on the GUI thread, with handle,
// channel, value and data intact.
TEST_F(EventBridgeTest, EventsReachTheReceiverOnTheGuiThreadWithTheirData) {
    CEventProbe probe;
    Attach(&probe);
    ASSERT_EQ(m_sim->Sim().PushEvent(NET_EVT_MOTION, 3, {1}), 1);
    // The trailing zero is part of the data, which is why dwDataLen is 5 for "Yard".
    ASSERT_EQ(m_sim->Sim().PushEvent(NET_EVT_NAME_CHANGED, 0, {'Y', 'a', 'r', 'd', 0}), 1);
    ASSERT_TRUE(WaitFor([&probe] { return probe.m_events.size() == 2; }));
    EXPECT_TRUE(probe.m_bGuiThread);
    const ORV_Net_DevNotify_t& motion = probe.m_events[0];
    EXPECT_EQ(U32(motion.dwEvent), static_cast<uint32_t>(NET_EVT_MOTION));
    EXPECT_EQ(U32(motion.dwHandle), m_hLogin);
    EXPECT_EQ(int(motion.byChannel), 3);
    EXPECT_EQ(int(motion.byValue), 1);
    const ORV_Net_DevNotify_t& name = probe.m_events[1];
    EXPECT_EQ(U32(name.dwEvent), static_cast<uint32_t>(NET_EVT_NAME_CHANGED));
    ASSERT_EQ(U32(name.dwDataLen), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.szData), "Yard");
    // After Detach the bridge reports no receiver.
    CDevEventBridge::Instance()->Detach();
    EXPECT_EQ(CDevEventBridge::Instance()->Receiver(), nullptr);
}

// Calls the callback straight from a foreign thread. A 100000-byte length is cut to the 4096 bytes
// of szData. A null record or a null context delivers nothing.
TEST_F(EventBridgeTest, CopiesClampTheDataLength) {
    CEventProbe probe;
    Attach(&probe);
    auto record = std::make_unique<ORV_Net_DevNotify_t>();
    std::memset(record.get(), 0, sizeof(*record));
    record->dwEvent = NET_EVT_KICKED;
    record->dwDataLen = 100000;
    std::memset(record->szData, 'k', sizeof(record->szData));
    std::thread caller([&record] {
        CDevEventBridge::DevNotifyCB(record.get(), CDevEventBridge::Instance());
        CDevEventBridge::DevNotifyCB(nullptr, CDevEventBridge::Instance());
        CDevEventBridge::DevNotifyCB(record.get(), nullptr);
    });
    caller.join();
    // Freeing the record before the GUI thread runs shows that the bridge queued its own copy.
    record.reset();  // the copy is all the GUI thread sees
    ASSERT_TRUE(WaitFor([&probe] { return !probe.m_events.empty(); }));
    // One more pass lets any wrongly queued second or third event land, so the size check below
    // means something.
    QCoreApplication::processEvents();
    ASSERT_EQ(probe.m_events.size(), 1u);
    EXPECT_EQ(U32(probe.m_events[0].dwDataLen), 4096u);
    EXPECT_EQ(probe.m_events[0].szData[4095], 'k');
}

// A receiver deleted in the middle of a stream of events must receive nothing more, whether the
// events were already queued or are still arriving.
TEST_F(EventBridgeTest, BurstWhileTheReceiverDiesIsDropped) {
    auto count = std::make_shared<std::atomic<int>>(0);
    auto* probe = new CEventProbe(count);
    Attach(probe);
    std::atomic<bool> pushing{true};
    std::atomic<int> pushed{0};
    std::thread pusher([this, &pushing, &pushed] {
        for (int i = 0; i < 400 && pushing; ++i) {
            m_sim->Sim().PushEvent(NET_EVT_VIDEO_LOSS, static_cast<uint8_t>(i % 16), {1});
            ++pushed;
        }
    });
    // More than 20 deliveries shows the burst is under way before the probe dies.
    ASSERT_TRUE(WaitFor([&count] { return *count > 20; }));
    delete probe;
    // Read the count right after the delete. Any later growth would mean a delivery to the dead
    // probe.
    int delivered = *count;
    CDevEventBridge::Instance()->Detach();
    // Events still queued or still coming go nowhere.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    pushing = false;
    pusher.join();
    // With the pusher joined, flush every event still posted so the count comparison is final.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(*count, delivered);
    EXPECT_GT(pushed.load(), 20);
    // A new receiver gets what comes after it attached.
    CEventProbe next;
    Attach(&next);
    // Drop whatever was queued before this attach. The test then looks for the defence event by
    // type instead of by position.
    QCoreApplication::sendPostedEvents();
    next.m_events.clear();
    m_sim->Sim().PushEvent(NET_EVT_DEFENCE, 0, {1});
    EXPECT_TRUE(WaitFor([&next] {
        for (const auto& e : next.m_events)
            if (U32(e.dwEvent) == NET_EVT_DEFENCE) return true;
        return false;
    }));
    CDevEventBridge::Instance()->Detach();
}

}  // namespace
