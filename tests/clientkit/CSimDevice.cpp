/*
 * Gives each simulated recorder its identity by writing it into the simulator's configuration and
 * capacity blocks, and keeps a copy in members. The discovery record is then built from those
 * copies plus the simulator's port and capacity bytes. Each setter reads the simulator's current
 * block, overwrites only its own field and stores the block back, so the other fields survive.
 */
#include "CSimDevice.h"

#include <cstdio>
#include <cstring>

namespace clientkit {

namespace {
// Grows the block to hold the field, zero-fills the field and copies at most field - 1 bytes, so a
// terminating zero always remains: an 18-byte MAC field holds exactly the 17 characters of
// "00:1A:2B:3C:4D:03".
void PutText(std::vector<uint8_t>& block, size_t offset, size_t field, const std::string& text) {
    if (block.size() < offset + field) block.resize(offset + field);
    std::memset(block.data() + offset, 0, field);
    std::memcpy(block.data() + offset, text.data(), std::min(text.size(), field - 1));
}
std::string VersionText(uint32_t version) {
    char text[64];
    // 0x02010305 prints as "2.1.3 (build 5)"; the longest text, "255.255.255 (build 255)", fits in
    // the 64 bytes.
    std::snprintf(text, sizeof(text), "%u.%u.%u (build %u)", version >> 24, (version >> 16) & 0xFF,
                  (version >> 8) & 0xFF, version & 0xFF);
    return text;
}
}  // namespace

CSimDevice::CSimDevice(int n) : m_sim(std::make_unique<devsim::CDeviceSimulator>(kTestKey)) {
    char text[64];
    std::snprintf(text, sizeof(text), "SimDVR-%d", n);
    m_strName = text;
    std::snprintf(text, sizeof(text), "ORV-SIM-%04d", n);
    std::string serial = text;
    // Only the low byte of n goes into the MAC, so n = 300 ends in 2C.
    std::snprintf(text, sizeof(text), "00:1A:2B:3C:4D:%02X", n & 0xFF);
    SetName(m_strName);
    SetMac(text);
    SetCapacity(serial, 4, 0x02010305);  // 2.1.3 build 5
}

CSimDevice::~CSimDevice() { Stop(); }

bool CSimDevice::Start() { return m_sim->Start(0); }

void CSimDevice::Stop() { m_sim->Stop(); }

void CSimDevice::SetName(const std::string& gbkName) {
    m_strName = gbkName;
    auto block = m_sim->ConfigBlock(kCmdGeneralGet, 0);
    PutText(block, 0, 32, gbkName);
    m_sim->SetConfigBlock(kCmdGeneralGet, 0, block);
}

void CSimDevice::SetMac(const std::string& mac) {
    m_strMac = mac;
    auto block = m_sim->ConfigBlock(kCmdNetworkGet, 0);
    PutText(block, 97, 18, mac);
    m_sim->SetConfigBlock(kCmdNetworkGet, 0, block);
}

void CSimDevice::SetCapacity(const std::string& serial, int channels, uint32_t firmware) {
    m_strSerial = serial;
    m_nChannels = channels;
    m_dwFirmware = firmware;
    std::vector<uint8_t> record = m_sim->Capacity();
    // Resizing to 74 truncates a longer record and zero-fills a shorter one, so every index below
    // is in range.
    record.resize(74);
    PutText(record, 0, 32, serial);
    // Stored low byte first at 37..40, so 0x02010305 becomes 05 03 01 02; a channel count above
    // 255 wraps in the byte casts below.
    for (int i = 0; i < 4; ++i) record[37 + i] = static_cast<uint8_t>(firmware >> (8 * i));
    record[53] = static_cast<uint8_t>(channels);
    record[63] = static_cast<uint8_t>(channels);
    record[69] = 0;
    m_sim->SetCapacity(record);
}

CDiscoveryResponder::Device CSimDevice::DiscoveryRecord() const {
    CDiscoveryResponder::Device device;
    device.iType = CDiscoveryResponder::kDvr;
    device.strMac = m_strMac;
    device.strIp = "127.0.0.1";
    device.wPort = m_sim->Port();
    // As a recorder answers: the software version is the capacity record's
    // application version, the hardware version its firmware.
    std::vector<uint8_t> capacity = m_sim->Capacity();
    capacity.resize(74);
    uint32_t application = 0;
    // Bytes 45..48 are read low byte first; a record the simulator left short reads as zeros,
    // giving "0.0.0 (build 0)".
    for (int i = 0; i < 4; ++i) application |= static_cast<uint32_t>(capacity[45 + i]) << (8 * i);
    device.strSoftVersion = VersionText(application);
    device.strHardVersion = VersionText(m_dwFirmware);
    device.strName = m_strName;
    device.strSerial = m_strSerial;
    return device;
}

}  // namespace clientkit
