#pragma once
// The device's configuration: fixed-size blocks read and written unchanged
// over the command connection, and the whole configuration exported to or
// imported from a local file over a connection of its own.
#include <cstdint>

#include "session/CNMProtocolBase.h"
#include "core/QVMX_Cmd.h"

struct ConfigCmdInfo {
    int type;
    QVMX_Cmd_e get;
    QVMX_Cmd_e set;   // equal to get for a read-only block
    uint32_t size;    // block size; 0 = whatever the caller gives
    bool writable;
};

class CNMConfigProtocol : public virtual CNMProtocolBase {
public:
    static constexpr int kFirstType = 1;
    static constexpr int kLastType = 29;

    CNMConfigProtocol() = default;
    ~CNMConfigProtocol() override = default;

    // The command pair and block size of a type; null outside 1..29.
    static const ConfigCmdInfo* FindConfigCmd(int type);

    bool GetDevConfig(int type, uint32_t index, uint8_t* buffer, uint32_t size, uint32_t* received);
    bool SetDevConf(int type, uint32_t index, const uint8_t* buffer, uint32_t size);
    // Writes the device's configuration to path (created with mode 0600).
    // A transfer that breaks off fails and leaves no file behind.
    bool ExportConf(const char* path);
    bool ImportConf(const char* path);
    bool ImportConfData(const uint8_t* data, uint32_t size);
};
