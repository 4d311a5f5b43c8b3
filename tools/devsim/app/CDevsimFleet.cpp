#include "CDevsimFleet.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t kGeneralGet = 0x0301;
constexpr uint16_t kNetworkGet = 0x031B;
// Fields of the network block: address text, MAC text, service port.
constexpr size_t kIpAt = 1;
constexpr size_t kMacAt = 97;
constexpr size_t kPortAt = 129;
constexpr size_t kTextField = 32;
constexpr size_t kDeviceNameField = 128;
// Capacity record: serial, firmware and application version, channels.
constexpr size_t kSerialField = 32;
constexpr size_t kFirmwareAt = 37;
constexpr size_t kApplicationAt = 45;
constexpr size_t kChannelCounts[] = {53, 63};
constexpr size_t kSecondChannelCount = 69;
// Ephemeral runs of ports tried before giving up.
constexpr int kPortAttempts = 20;

void PutText(std::vector<uint8_t>& block, size_t at, size_t field, const std::string& text) {
    if (block.size() < at + field) return;
    std::fill_n(block.begin() + static_cast<long>(at), field, 0);
    std::copy_n(text.begin(), std::min(text.size(), field - 1), block.begin() + static_cast<long>(at));
}

uint32_t U32At(const std::vector<uint8_t>& block, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < block.size(); ++i) v |= uint32_t{block[at + i]} << (8 * i);
    return v;
}

std::string VersionText(uint32_t v) {
    char text[48];
    std::snprintf(text, sizeof(text), "%u.%u.%u (build %u)", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

}  // namespace

CDevsimFleet::Identity CDevsimFleet::IdentityOf(int n) {
    char text[32];
    Identity id;
    std::snprintf(text, sizeof(text), "SimRecorder-%d", n);
    id.strName = text;
    std::snprintf(text, sizeof(text), "SIM-%04d-ORV", n);
    id.strSerial = text;
    std::snprintf(text, sizeof(text), "02:00:00:5E:00:%02X", n & 0xFF);
    id.strMac = text;
    return id;
}

CDevsimFleet::CDevsimFleet(const std::string& key, const std::vector<devsim::Account>& accounts, int devices,
                           uint8_t channels) {
    for (int n = 1; n <= devices; ++n) {
        auto sim = std::make_unique<devsim::CDeviceSimulator>(key);
        Identity id = IdentityOf(n);
        sim->SetAccounts(accounts);
        sim->SetRecording(false);  // nobody reads the record in a stand-alone run

        auto general = sim->ConfigBlock(kGeneralGet, 0);
        PutText(general, 0, kDeviceNameField, id.strName);
        sim->SetConfigBlock(kGeneralGet, 0, general);

        auto capacity = sim->Capacity();
        PutText(capacity, 0, kSerialField, id.strSerial);
        if (channels != 0) {
            for (size_t at : kChannelCounts) capacity[at] = channels;
            capacity[kSecondChannelCount] = 0;
        }
        sim->SetCapacity(capacity);

        m_devices.push_back(std::move(sim));
        m_identities.push_back(id);
    }
}

CDevsimFleet::~CDevsimFleet() { Stop(); }

void CDevsimFleet::Stop() {
    for (auto& sim : m_devices) sim->Stop();
}

bool CDevsimFleet::StartRun(uint16_t first) {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        uint32_t port = uint32_t{first} + static_cast<uint32_t>(i);
        // The first of an ephemeral run takes any free port; the others follow it.
        if (port > 65535 || !m_devices[i]->Start(static_cast<uint16_t>(port))) {
            Stop();
            return false;
        }
        if (i == 0) first = m_devices[0]->Port();
    }
    for (size_t i = 0; i < m_devices.size(); ++i) SetNetworkBlock(i);
    return true;
}

bool CDevsimFleet::Start(uint16_t port, std::string* why) {
    for (int attempt = 0; attempt < (port == 0 ? kPortAttempts : 1); ++attempt) {
        if (StartRun(port)) return true;
    }
    char text[128];
    if (port == 0) {
        std::snprintf(text, sizeof(text), "cannot find %zu free consecutive ports on 127.0.0.1", m_devices.size());
    } else {
        std::snprintf(text, sizeof(text), "cannot listen on 127.0.0.1 ports %u-%zu", static_cast<unsigned>(port),
                      port + m_devices.size() - 1);
    }
    *why = text;
    return false;
}

void CDevsimFleet::SetNetworkBlock(size_t i) {
    devsim::CDeviceSimulator& sim = *m_devices[i];
    auto network = sim.ConfigBlock(kNetworkGet, 0);
    PutText(network, kIpAt, kTextField, "127.0.0.1");
    PutText(network, kMacAt, kTextField, m_identities[i].strMac);
    if (network.size() >= kPortAt + 4) {
        uint32_t port = sim.Port();
        for (size_t b = 0; b < 4; ++b) network[kPortAt + b] = static_cast<uint8_t>(port >> (8 * b));
    }
    sim.SetConfigBlock(kNetworkGet, 0, network);
}

std::vector<CDiscoveryResponder::Device> CDevsimFleet::DiscoveryRecords() const {
    std::vector<CDiscoveryResponder::Device> out;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i]->IsRunning()) continue;
        auto capacity = m_devices[i]->Capacity();
        CDiscoveryResponder::Device device;
        device.iType = CDiscoveryResponder::kDvr;
        device.strMac = m_identities[i].strMac;
        device.strIp = "127.0.0.1";
        device.wPort = m_devices[i]->Port();
        device.strSoftVersion = VersionText(U32At(capacity, kFirmwareAt));
        device.strHardVersion = VersionText(U32At(capacity, kApplicationAt));
        device.strName = m_identities[i].strName;
        device.strSerial = m_identities[i].strSerial;
        out.push_back(device);
    }
    return out;
}
