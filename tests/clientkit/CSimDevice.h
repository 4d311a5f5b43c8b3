#pragma once
// A device simulator of a client test, with an identity of its own (name,
// serial number, MAC, channel count, firmware version) that differs from
// every other one in the process, listening on its own loopback port.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"
#include "CDiscoveryResponder.h"

namespace clientkit {

// The key of the device protocol in tests (16 ASCII digits).
inline const std::string kTestKey = "1234567890123456";

// Requests of the configuration blocks the client reads at login.
constexpr uint16_t kCmdGeneralGet = 0x0301;   // 136 bytes, the name first
constexpr uint16_t kCmdNetworkGet = 0x031B;   // 595 bytes, the MAC text at 97

class CSimDevice {
public:
    // n distinguishes the identity: "SimDVR-n", "ORV-SIM-000n", ...
    explicit CSimDevice(int n);
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    bool Start();
    void Stop();

    devsim::CDeviceSimulator& Sim() { return *m_sim; }
    uint16_t Port() const { return m_sim->Port(); }
    const std::string& Name() const { return m_strName; }
    const std::string& Serial() const { return m_strSerial; }
    const std::string& Mac() const { return m_strMac; }
    uint32_t Firmware() const { return m_dwFirmware; }

    // The name in the general block (bytes as the device keeps them: GBK).
    void SetName(const std::string& gbkName);
    void SetMac(const std::string& mac);
    // Capacity record: serial, channel counts (the simulator's byte 53 and
    // the client's bytes 63 + 69), firmware version.
    void SetCapacity(const std::string& serial, int channels, uint32_t firmware);

    // This device as the discovery responder announces it.
    CDiscoveryResponder::Device DiscoveryRecord() const;

private:
    std::unique_ptr<devsim::CDeviceSimulator> m_sim;
    std::string m_strName;
    std::string m_strSerial;
    std::string m_strMac;
    uint32_t m_dwFirmware = 0;
    int m_nChannels = 0;
};

}  // namespace clientkit
