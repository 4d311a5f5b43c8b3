#pragma once
// The discovery object: sends search requests by multicast, receives the
// devices' replies on its own thread into the device table, and on a timer
// thread searches again and marks silent devices offline.
//
// Threads: the receive thread (replies), the timer thread (ageing, repeated
// searches) and any caller thread (DevSearch, FindDevStatus). The socket is
// opened in the constructor and closed in the destructor only after both
// threads have been joined.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CDevStatusTable.h"
#include "CMcastSock.h"
#include "CThread.h"
#include "CTimerThread.h"
#include "CUniqueFd.h"
#include "ORV_Search_SDK.h"

class CDevSearch {
public:
    // The product's values; tests shrink the periods and move the ports so
    // that they neither wait half a minute nor meet each other.
    struct Config {
        uint32_t dwTickMs = 5000;        // ageing tick of the search timer
        uint32_t dwResearchMs = 15000;   // a new search at least this long after the last
        uint32_t dwTimerStepMs = 1000;   // idle step of the timer thread
        uint16_t wRecvPort = 51167;      // first port tried for the replies
        int iExtraBindTries = 50;        // further ports tried after it
        std::string strReplyGroup = "239.1.2.255";
        std::string strRequestGroup = "239.1.1.255";
        uint16_t wRequestPort = 51168;
        size_t nMaxRecords = CDevStatusTable::kDefaultMaxRecords;
    };

    CDevSearch() : CDevSearch(Config()) {}
    explicit CDevSearch(const Config& config);
    virtual ~CDevSearch();
    CDevSearch(const CDevSearch&) = delete;
    CDevSearch& operator=(const CDevSearch&) = delete;

    // Sends one search request; with bWait, sleeps dwWaitMs before returning.
    bool DevSearch(bool bWait, uint32_t dwWaitMs);

    std::vector<QS_DevStatus_t> FindDevStatus(int32_t iDevType) const { return m_table.Snapshot(iDevType); }
    bool GetReplySender(int32_t iDevType, const char* mac, std::string* sender) const {
        return m_table.GetReplySender(iDevType, mac, sender);
    }

    bool IsOpen() const { return m_bOpen; }
    uint16_t GetBoundPort() const { return m_sock.GetBoundPort(); }
    uint64_t GetTickCount() const { return m_qwTicks; }

private:
    void Start();
    static unsigned ThreadRecDevStatus(void* context);
    void RecvLoop();
    void OnSearchTimer(uintptr_t user);
    void StopRecThread();

    // Set in the constructor, then only read.
    const Config m_config;
    sockaddr_in m_requestDst{};

    // Opened in the constructor, closed in the destructor after the threads
    // have ended; the threads and callers only use it.
    CMcastSock m_sock;
    CUniqueFd m_wakeFd;  // eventfd that wakes the receive thread for a stop

    // Guarded by its own lock.
    CDevStatusTable m_table;

    std::atomic<bool> m_bOpen{false};
    std::atomic<uint64_t> m_qwLastSearchMs{0};  // written by the timer thread
    std::atomic<uint64_t> m_qwTicks{0};

    CThread m_recvThread;
    CTimerThread m_timer;
};
