// Searches, lists on the command connection and picture browsing against
// the device simulator; the packet wait is divided by 10.
#include <cstring>

#include "RecordFixture.h"

namespace {
// Runs during static initialization, before any test starts, so every search in this program
// already sees the divisor; the bool only exists to run the lambda.
const bool g_scaled = [] { return setenv("ORV_TEST_TIME_DIVISOR", "10", 1) == 0; }();
}  // namespace

using namespace rectest;
using devsim::CommandScript;
using devsim::SimMessage;

namespace {

// With no dataLen given, wDataLen is the payload size plus one, or 0 for no payload, e.g. 34 bytes
// give 35; passing dataLen overrides it, as the "type byte only" case does with 1 and no payload.
SimMessage Packet(uint16_t answer, const std::vector<uint8_t>& data, uint8_t flag, int16_t dataLen = -1) {
    SimMessage msg;
    msg.SetCmd(answer);
    msg.data = data;
    msg.byFlag = flag;
    msg.wDataLen = dataLen >= 0 ? dataLen : static_cast<int16_t>(data.empty() ? 0 : data.size() + 1);
    return msg;
}

// Asks for all 16 channels, numbered 0 to 15, with record type 7 and lock filter 2; the same
// condition is used by every search in this file.
ORV_Net_RecSearchCond_t AllChannels() {
    ORV_Net_RecSearchCond_t cond{};
    cond.byChanNum = 16;
    for (uint8_t i = 0; i < 16; ++i) cond.byChannels[i] = i;
    cond.dwRecType = 7;
    cond.byLockFilter = 2;
    return cond;
}

// The 102 bytes of three 34-byte records are split 34 and 68 over two packets, and a third, empty
// packet with flag 1 ends the answer.
TEST_F(RecordTest, ThreePacketsGiveTheirRecordsInOrderAndTheConnectionCloses) {
    auto records = Bytes(34 * 3, 1);
    CommandScript script;
    script.wCmd = devsim::CMD_REC_SEARCH;
    script.packets = std::vector<SimMessage>{
        Packet(devsim::CMD_REC_SEARCH + 1, {records.begin(), records.begin() + 34}, 0),
        Packet(devsim::CMD_REC_SEARCH + 1, {records.begin() + 34, records.end()}, 0),
        Packet(devsim::CMD_REC_SEARCH + 1, {}, 1)};
    m_sim->AddScript(script);
    // Taken before the search, so that WaitForFdCount can show that the search's connection is
    // closed again afterwards.
    int fds = StableCount(nettest::OpenFdCount);
    auto cond = AllChannels();
    auto list = m_session->SearchDevRec(&cond);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(list->Record(i), std::vector<uint8_t>(records.begin() + 34 * i, records.begin() + 34 * (i + 1)));
    EXPECT_TRUE(nettest::WaitForFdCount(fds));
    auto sent = m_sim->ReceivedCmd(devsim::CMD_REC_SEARCH);
    ASSERT_EQ(sent.size(), 1u);
    // The device receives exactly the first 50 bytes of the condition struct.
    EXPECT_EQ(sent[0].msg.data, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&cond),
                                                     reinterpret_cast<uint8_t*>(&cond) + 50));
    // Searches go over a data connection, while the lock below goes over the command connection.
    EXPECT_EQ(sent[0].eRole, devsim::ConnRole::Data);
}

// Silence or a close after the first packet ends the answer with what came;
// before any packet the device has not answered, and the search fails.
TEST_F(RecordTest, AnswersThatAreNotWholeRecordsOrSilenceEndTheSearch) {
    // list says whether a list comes back; count is its size when it does; error is the last error
    // when it does not.
    struct Case {
        const char* name;
        std::vector<SimMessage> packets;
        devsim::ReplyMode after;
        bool list;
        size_t count;
        uint32_t error;
    };
    const uint16_t answer = devsim::CMD_REC_SEARCH + 1;
    // 35 bytes is not a whole number of 34-byte records, so both 35-byte cases fail with 164; with
    // no packet at all, silence gives 173 and a close gives 170.
    const std::vector<Case> cases = {
        {"35 bytes", {Packet(answer, Bytes(35, 2), 1)}, devsim::ReplyMode::Answer, false, 0, 164},
        {"a whole packet, then 35 bytes", {Packet(answer, Bytes(34, 2), 0), Packet(answer, Bytes(35, 2), 1)},
         devsim::ReplyMode::Answer, false, 0, 164},
        {"empty and unmarked, then silence", {Packet(answer, {}, 0)}, devsim::ReplyMode::Silent, true, 0, 0},
        {"type byte only, then silence", {Packet(answer, {}, 0, 1)}, devsim::ReplyMode::Silent, true, 0, 0},
        {"a record, then the connection closes", {Packet(answer, Bytes(34, 2), 0)}, devsim::ReplyMode::Close, true,
         1, 0},
        {"silence from the start", {}, devsim::ReplyMode::Silent, false, 0, 173},
        {"the connection closes at once", {}, devsim::ReplyMode::Close, false, 0, 170},
    };
    for (const auto& c : cases) {
        // Drops the previous case's script, so each search is answered only by its own case.
        m_sim->ClearScripts();
        CommandScript script;
        script.wCmd = devsim::CMD_REC_SEARCH;
        script.packets = c.packets;
        script.eAfterPackets = c.after;
        m_sim->AddScript(script);
        // Reset so that the error checked belongs to this case alone.
        SetLastError(0);
        auto cond = AllChannels();
        auto list = m_session->SearchDevRec(&cond);
        ASSERT_EQ(list != nullptr, c.list) << c.name;
        if (list) {
            EXPECT_EQ(list->Count(), c.count) << c.name;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
}

// Each search command has its own record size: 34, 12, 42 and 49 bytes.
TEST_F(RecordTest, EveryKindOfSearchReadsItsRecordSizeOverSeveralPackets) {
    struct Kind {
        uint16_t cmd;
        size_t size;
    };
    const Kind kinds[] = {{devsim::CMD_REC_SEARCH, 34},
                          {devsim::CMD_REC_SEGMENT_SEARCH, 12},
                          {devsim::CMD_PIC_SEARCH, 42},
                          {devsim::CMD_BOOKMARK_SEARCH, 49}};
    for (const auto& kind : kinds) {
        std::vector<std::vector<uint8_t>> stored;
        for (int i = 0; i < 300; ++i) {  // more than one packet of any size
            auto r = Bytes(kind.size, static_cast<uint8_t>(i));
            r[0] = static_cast<uint8_t>(i % 16);
            stored.push_back(r);
        }
        m_sim->SetSearchRecords(kind.cmd, stored);
        auto cond = AllChannels();
        // The bookmark search takes its own condition type, which is why 81 bytes are sent for it
        // against 50 for the others.
        ORV_Net_BookMarkSearchCond_t markCond{};
        std::unique_ptr<CRecordList> list;
        switch (kind.cmd) {
            case devsim::CMD_REC_SEARCH: list = m_session->SearchDevRec(&cond); break;
            case devsim::CMD_REC_SEGMENT_SEARCH: list = m_session->SearchDevRecSegment(&cond); break;
            case devsim::CMD_PIC_SEARCH: list = m_session->SearchDevPic(&cond); break;
            default: list = m_session->SearchBookMark(&markCond); break;
        }
        ASSERT_NE(list, nullptr) << kind.cmd;
        ASSERT_EQ(list->Count(), stored.size()) << kind.cmd;
        for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(list->Record(i), stored[i]) << kind.cmd << " " << i;
        EXPECT_EQ(m_sim->ReceivedCmd(kind.cmd).back().msg.data.size(), kind.cmd == devsim::CMD_BOOKMARK_SEARCH ? 81u : 50u);
    }
    // A null condition gives no list.
    EXPECT_EQ(m_session->SearchDevRec(nullptr), nullptr);
}

TEST_F(RecordTest, SearchOnADeviceThatIsGoneFailsAndLogsNothingOpen) {
    // With the simulator stopped, only a nonzero error is checked, not its exact code.
    m_sim->Stop();
    auto cond = AllChannels();
    EXPECT_EQ(m_session->SearchDevPic(&cond), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(RecordTest, LockListsAreOneTo120RecordsAndDeletesRefuseAnEmptyList) {
    std::vector<ORV_Net_RecFile_t> files;
    for (int i = 0; i < 121; ++i) files.push_back(RecFile(static_cast<uint8_t>(i % 4), static_cast<uint8_t>(i)));

    SetLastError(0);
    // 121 is one over the limit: it is refused with 163 before anything reaches the device.
    EXPECT_FALSE(m_session->RecLock(121, files.data()));
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_REC_LOCK).empty());
    ASSERT_TRUE(m_session->RecLock(120, files.data()));
    auto sent = m_sim->ReceivedCmd(devsim::CMD_REC_LOCK);
    ASSERT_EQ(sent.size(), 1u);
    // 120 records of 34 bytes each make 4080 bytes in one command.
    EXPECT_EQ(sent[0].msg.data.size(), 4080u);
    // Locks go over the command connection, unlike searches.
    EXPECT_EQ(sent[0].eRole, devsim::ConnRole::Command);
    EXPECT_TRUE(m_sim->IsLocked(Raw(files[119])));
    ASSERT_TRUE(m_session->RecUnlock(1, &files[119]));
    EXPECT_FALSE(m_sim->IsLocked(Raw(files[119])));

    // 98 pictures and 84 bookmarks are counts that are refused; 97 pictures are accepted below.
    ORV_Net_PicFile_t pics[98]{};
    ORV_Net_BookMark_t marks[84]{};
    struct Refused {
        const char* name;
        std::function<bool()> call;
        uint16_t cmd;
    };
    // Each call has a count of 0, a count over the limit or a null array; each must fail with 163
    // and send nothing.
    const std::vector<Refused> refused = {
        {"lock 0", [&] { return m_session->RecLock(0, files.data()); }, devsim::CMD_REC_LOCK},
        {"unlock 0", [&] { return m_session->RecUnlock(0, files.data()); }, devsim::CMD_REC_UNLOCK},
        {"unlock 121", [&] { return m_session->RecUnlock(121, files.data()); }, devsim::CMD_REC_UNLOCK},
        {"delete 0", [&] { return m_session->RecDelete(0, files.data()); }, devsim::CMD_REC_DELETE},
        {"delete 121", [&] { return m_session->RecDelete(121, files.data()); }, devsim::CMD_REC_DELETE},
        {"delete null", [&] { return m_session->RecDelete(3, nullptr); }, devsim::CMD_REC_DELETE},
        {"picture delete 0", [&] { return m_session->PicDelete(0, pics); }, devsim::CMD_REC_DELETE},
        {"picture delete 98", [&] { return m_session->PicDelete(98, pics); }, devsim::CMD_REC_DELETE},
        {"bookmark delete 0", [&] { return m_session->BookMarkDelete(0, marks); }, devsim::CMD_BOOKMARK_DELETE},
        {"bookmark delete 84", [&] { return m_session->BookMarkDelete(84, marks); }, devsim::CMD_BOOKMARK_DELETE},
    };
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_FALSE(r.call()) << r.name;
        EXPECT_EQ(GetLastError(), 163u) << r.name;
    }
    // Only the earlier single unlock of files[119] reached the device.
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_REC_UNLOCK).size(), 1u);
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_REC_DELETE).empty());
    EXPECT_TRUE(m_sim->ReceivedCmd(devsim::CMD_BOOKMARK_DELETE).empty());
    // A picture delete goes out as CMD_REC_DELETE with 42 bytes per picture: 97 × 42 = 4074 bytes.
    EXPECT_TRUE(m_session->PicDelete(97, pics));
    EXPECT_EQ(m_sim->ReceivedCmd(devsim::CMD_REC_DELETE).back().msg.data.size(), 97u * 42);
}

TEST_F(RecordTest, DeletesAndBookmarksReachTheDeviceAndItsRefusalIsTheError) {
    auto stored = RecFile(2, 40);
    auto locked = RecFile(3, 80);
    // The simulator holds two records, and the next call locks the second one.
    m_sim->SetSearchRecords(devsim::CMD_REC_SEARCH, {Raw(stored), Raw(locked)});
    ASSERT_TRUE(m_session->RecLock(1, &locked));
    ORV_Net_RecFile_t both[2] = {stored, locked};
    // The delete of both succeeds, yet the locked record stays on the device.
    ASSERT_TRUE(m_session->RecDelete(2, both));
    auto left = m_sim->SearchRecords(devsim::CMD_REC_SEARCH);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], Raw(locked));

    ORV_Net_BookMark_t mark{};
    std::memset(mark.byData, 0x5A, sizeof(mark.byData));
    SetLastError(0);
    EXPECT_FALSE(m_session->BookMarkAdd(nullptr));
    EXPECT_EQ(GetLastError(), 163u);
    ASSERT_TRUE(m_session->BookMarkAdd(&mark));
    // The device stores the first 49 bytes of byData as the new bookmark.
    EXPECT_EQ(m_sim->SearchRecords(devsim::CMD_BOOKMARK_SEARCH).back(),
              std::vector<uint8_t>(mark.byData, mark.byData + 49));
    ASSERT_TRUE(m_session->BookMarkDelete(1, &mark));

    // A second session logged in as operator; the device refuses its delete, and the device's
    // result 5 becomes the last error.
    auto op = NewSession();
    ASSERT_TRUE(op->Login("127.0.0.1", m_sim->Port(), "operator", "op123"));
    EXPECT_FALSE(op->RecDelete(1, &locked));
    EXPECT_EQ(GetLastError(), 5u);
}

// ---------------------------------------------------------------- picture browsing

class BrowseTest : public RecordTest {
protected:
    // Three picture records of 42 bytes and pictures of 9000, 12000 and 15000 bytes, so each
    // picture needs more than one packet.
    void SetUp() override {
        RecordTest::SetUp();
        for (uint8_t i = 0; i < 3; ++i) {
            auto rec = Bytes(42, static_cast<uint8_t>(100 + i));
            m_records.push_back(rec);
            m_pictures.push_back(Bytes(9000 + 3000 * i, static_cast<uint8_t>(i)));  // more than two packets each
        }
        m_sim->SetSearchRecords(devsim::CMD_PIC_SEARCH, m_records);
        m_sim->SetPictures(m_pictures);
    }
    // Rebuilds the picture handle from stored record i, so browsing starts at that picture.
    ORV_Net_PicFile_t Pic(size_t i) const {
        ORV_Net_PicFile_t pic{};
        std::memcpy(pic.byData, m_records[i].data(), 42);
        return pic;
    }
    std::vector<std::vector<uint8_t>> m_records, m_pictures;
};

// A picture of 0 bytes comes with one empty packet of its own; the next
// step still reads its own answer.
TEST_F(BrowseTest, AnEmptyPictureLeavesTheNextStepItsOwnAnswer) {
    // Picture 1 becomes empty; browsing from picture 0, the first step reaches it and the second
    // reaches picture 2.
    m_pictures[1].clear();
    m_sim->SetPictures(m_pictures);
    auto pic = Pic(0);
    uint32_t browse = m_session->BrowsePicture(&pic);
    ASSERT_NE(browse, 0u);
    std::vector<uint8_t> buffer(20000);
    // size goes in as the buffer's capacity and comes back as the picture's size.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    ASSERT_TRUE(m_session->BrowsePictureNext(browse, &size, buffer.data()));
    EXPECT_EQ(size, 0u);
    size = static_cast<uint32_t>(buffer.size());
    ASSERT_TRUE(m_session->BrowsePictureNext(browse, &size, buffer.data()));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), m_pictures[2]);
    EXPECT_TRUE(m_session->BrowsePictureClose(browse));
}

TEST_F(BrowseTest, StepsReportSizesFillBuffersAndRefuseSmallOnes) {
    auto pic = Pic(1);
    uint32_t browse = m_session->BrowsePicture(&pic);
    ASSERT_NE(browse, 0u);
    EXPECT_EQ(m_session->BrowseCount(), 1u);
    // The open command carries 46 bytes: 4 bytes, then the 42-byte record of the picture to start
    // from.
    auto opened = m_sim->ReceivedCmd(0x0523);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].msg.data.size(), 46u);
    EXPECT_EQ(std::vector<uint8_t>(opened[0].msg.data.begin() + 4, opened[0].msg.data.end()), m_records[1]);

    uint32_t size = 0;
    // A null buffer still moves to the next picture, but only reports its size.
    ASSERT_TRUE(m_session->BrowsePictureNext(browse, &size, nullptr));  // to picture 2, size only
    EXPECT_EQ(size, m_pictures[2].size());
    std::vector<uint8_t> buffer(size);
    // At the last picture, Next stays on picture 2 and gives it again.
    ASSERT_TRUE(m_session->BrowsePictureNext(browse, &size, buffer.data()));  // held at the end
    EXPECT_EQ(buffer, m_pictures[2]);

    size = 100;
    SetLastError(0);
    // The failed step still moved to picture 1: it reports that picture's 12000 bytes, and the
    // next Prev reaches picture 0.
    EXPECT_FALSE(m_session->BrowsePicturePrev(browse, &size, buffer.data()));  // picture 1 does not fit
    EXPECT_EQ(GetLastError(), 163u);
    EXPECT_EQ(size, m_pictures[1].size());
    size = static_cast<uint32_t>(buffer.size());
    ASSERT_TRUE(m_session->BrowsePicturePrev(browse, &size, buffer.data()));
    EXPECT_EQ(size, m_pictures[0].size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), m_pictures[0]);

    EXPECT_TRUE(m_session->BrowsePictureClose(browse));
    EXPECT_EQ(m_session->BrowseCount(), 0u);
    // The handle is gone after the first close, so both the second close and a step fail.
    EXPECT_FALSE(m_session->BrowsePictureClose(browse));
    EXPECT_FALSE(m_session->BrowsePictureNext(browse, &size, nullptr));
}

// The scripted 0x0525 answer replaces the size answer of a step: {1, 0, 0x80, 0} is 0x800001, one
// byte over 8 MiB, and the other two cases have the wrong length.
TEST_F(BrowseTest, AnswersOtherThanAFourByteSizeUpToTheCapGive164) {
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        {"over 8 MiB", {1, 0, 0x80, 0}},
        {"3 bytes", {1, 2, 3}},
        {"8 bytes", {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        m_sim->ClearScripts();
        CommandScript script;
        script.wCmd = 0x0525;
        script.data = c.answer;
        m_sim->AddScript(script);
        auto pic = Pic(0);
        uint32_t browse = m_session->BrowsePicture(&pic);
        ASSERT_NE(browse, 0u) << c.name;
        uint32_t size = 0;
        SetLastError(0);
        EXPECT_FALSE(m_session->BrowsePictureNext(browse, &size, nullptr)) << c.name;
        EXPECT_EQ(GetLastError(), 164u) << c.name;
        // A failed step leaves the browse open, so it can still be closed.
        EXPECT_TRUE(m_session->BrowsePictureClose(browse)) << c.name;
    }
}

// The close command gets no answer: Close reports failure, yet the browse is freed anyway.
TEST_F(BrowseTest, CloseFreesTheBrowseWhenTheDeviceDoesNotAnswer) {
    CommandScript silent;
    silent.wCmd = 0x0527;
    silent.eMode = devsim::ReplyMode::Silent;
    m_sim->AddScript(silent);
    auto pic = Pic(0);
    uint32_t browse = m_session->BrowsePicture(&pic);
    ASSERT_NE(browse, 0u);
    EXPECT_FALSE(m_session->BrowsePictureClose(browse));
    EXPECT_EQ(m_session->BrowseCount(), 0u);

    CommandScript refused;
    refused.wCmd = 0x0523;
    // The device's refusal of the open gives no handle, makes its result 1 the last error, and
    // closes the connection, as the descriptor count shows.
    refused.result = 1;
    m_sim->AddScript(refused);
    int fds = StableCount(nettest::OpenFdCount);
    EXPECT_EQ(m_session->BrowsePicture(&pic), 0u);
    EXPECT_EQ(GetLastError(), 1u);
    EXPECT_TRUE(nettest::WaitForFdCount(fds));
    // A null picture gives no handle.
    EXPECT_EQ(m_session->BrowsePicture(nullptr), 0u);
}

}  // namespace
