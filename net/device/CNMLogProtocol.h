#pragma once
// The device's own log: search (a multi-packet answer on a connection of
// its own), delete chosen entries, clear.
#include <cstdint>
#include <memory>
#include <vector>

#include "session/CNMProtocolBase.h"
#include "device/LogListParse.h"

class CNMLogProtocol : public virtual CNMProtocolBase {
public:
    static constexpr uint32_t kMaxDeleteCount = kMsgMaxData / sizeof(QVMX_Time_t);  // 341

    CNMLogProtocol() = default;
    ~CNMLogProtocol() override = default;

    // The entries in the order the device sent them; null when the search
    // could not be sent. A read that fails midway ends the list there.
    std::unique_ptr<std::vector<QVMX_Log_t>> SearchLog(const ORV_Net_LogSearchCond_t* cond);
    bool DeleteLog(uint32_t count, const QVMX_Time_t* times);
    bool ClearLog();
};
