#pragma once
// What a device has stored, and what can be done with it: record, segment,
// picture and bookmark searches (each on a connection of its own, answered
// in several packets), lock, unlock and delete of records and pictures,
// bookmarks, picture browsing and record downloads.
//
// Threads: searches run wholly on the caller's thread. Browse objects and
// download tasks are kept here by their operation handle; m_opLock guards
// the two maps only (never held during a device request). An object taken
// from a map stays alive through its shared_ptr while a caller uses it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "record/CDownloadTask.h"
#include "session/CNMProtocolBase.h"
#include "record/CPicBrowse.h"
#include "record/CRecordList.h"
#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"

static_assert(sizeof(ORV_Net_RecSearchCond_t) == 50);
static_assert(offsetof(ORV_Net_RecSearchCond_t, dwRecType) == 21);
static_assert(offsetof(ORV_Net_RecSearchCond_t, stStart) == 26);
static_assert(sizeof(ORV_Net_BookMarkSearchCond_t) == 81);
static_assert(sizeof(ORV_Net_RecFile_t) == 34);
static_assert(offsetof(ORV_Net_RecFile_t, ullStartTime) == 5);
static_assert(offsetof(ORV_Net_RecFile_t, ullEndTime) == 13);
static_assert(offsetof(ORV_Net_RecFile_t, ullFileSize) == 26);
static_assert(sizeof(ORV_Net_RecSegment_t) == 12);
static_assert(sizeof(ORV_Net_PicFile_t) == 42);
static_assert(sizeof(ORV_Net_BookMark_t) == 49);

class CNMRecordProtocol : public virtual CNMProtocolBase {
public:
    static constexpr uint32_t kMaxLockCount = kMsgMaxData / sizeof(ORV_Net_RecFile_t);  // 120
    static constexpr uint8_t kBrowsePrev = 0;
    static constexpr uint8_t kBrowseNext = 1;

    CNMRecordProtocol() = default;
    // Ends every download and browse of the session locally.
    ~CNMRecordProtocol() override;

    // The records in the order the device sent them, or null (connect or
    // send failure; 164 for a packet that is not a whole number of records).
    std::unique_ptr<CRecordList> SearchDevRec(const ORV_Net_RecSearchCond_t* cond);
    std::unique_ptr<CRecordList> SearchDevRecSegment(const ORV_Net_RecSearchCond_t* cond);
    std::unique_ptr<CRecordList> SearchDevPic(const ORV_Net_RecSearchCond_t* cond);
    std::unique_ptr<CRecordList> SearchBookMark(const ORV_Net_BookMarkSearchCond_t* cond);

    bool RecLock(uint32_t count, const ORV_Net_RecFile_t* files);
    bool RecUnlock(uint32_t count, const ORV_Net_RecFile_t* files);
    bool RecDelete(uint32_t count, const ORV_Net_RecFile_t* files);
    bool PicDelete(uint32_t count, const ORV_Net_PicFile_t* pictures);
    bool BookMarkAdd(const ORV_Net_BookMark_t* mark);
    bool BookMarkDelete(uint32_t count, const ORV_Net_BookMark_t* marks);

    // Browse handle, or 0.
    uint32_t BrowsePicture(const ORV_Net_PicFile_t* picture);
    bool BrowsePicturePrev(uint32_t browse, uint32_t* size, uint8_t* buffer);
    bool BrowsePictureNext(uint32_t browse, uint32_t* size, uint8_t* buffer);
    bool BrowsePictureClose(uint32_t browse);

    // Download handle, or 0.
    uint32_t DownloadRecFile(const ORV_Net_RecFile_t* record, const char* path);
    // Frees the task in every case; true when the device acknowledged.
    bool StopDownloadRecFile(uint32_t download);
    bool DownloadProgressGet(uint32_t download, uint32_t* percent, uint32_t* state);
    uint32_t PicDownloadStart(const ORV_Net_PicFile_t* picture, const char* path);
    // The stop of a download (type 2) or picture browse (type 5) handle
    // when its device goes; other types are not this class's.
    void StopRecordOperation(uint32_t type, uint32_t handle);
    // The download, taken out of the session (null when it has none of that
    // handle): the library ends it, and keeps it for the caller's progress
    // and stop calls elsewhere.
    std::shared_ptr<CDownloadTask> TakeDownload(uint32_t download);

    size_t DownloadCount() const;
    size_t BrowseCount() const;

private:
    std::unique_ptr<CRecordList> SearchOnNewConnection(uint16_t cmd, const void* cond, size_t condLen,
                                                       size_t recordSize, const char* failText);
    // One packet of a search answer: data into out (at most kMsgMaxData),
    // its length, last flag and result. False when nothing usable arrived in
    // time; *malformed then tells a broken message from silence or a closed
    // connection.
    bool RecvSearchPacket(int s, uint8_t* out, size_t* len, uint8_t* flag, uint32_t* result, bool* malformed);
    bool SendRecordList(uint16_t cmd, uint32_t count, const void* records, size_t recordSize);
    bool BrowseStep(uint32_t browse, uint8_t direction, uint32_t* size, uint8_t* buffer);
    // Tells the device to end the data connection it knows by `socket`.
    bool SendDataStop(QVMX_Cmd_e cmd, uint8_t channel, int socket);

    mutable std::mutex m_opLock;
    std::map<uint32_t, std::shared_ptr<CDownloadTask>> m_downloads;  // guarded by m_opLock
    std::map<uint32_t, std::shared_ptr<CPicBrowse>> m_browses;       // guarded by m_opLock
};
