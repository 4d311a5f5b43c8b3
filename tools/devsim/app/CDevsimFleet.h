#pragma once
// The devices of a stand-alone run: each a simulator with an identity of
// its own (name, serial, MAC) on consecutive loopback ports, and what the
// discovery responder announces for them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"
#include "CDiscoveryResponder.h"

class CDevsimFleet {
public:
    struct Identity {
        std::string strName;    // SimRecorder-n
        std::string strSerial;  // SIM-000n-ORV
        std::string strMac;     // 02:00:00:5E:00:nn (a locally administered address)
    };
    // n counts from 1.
    static Identity IdentityOf(int n);

    // channels 0 keeps the simulator's default.
    CDevsimFleet(const std::string& key, const std::vector<devsim::Account>& accounts, int devices, uint8_t channels);
    ~CDevsimFleet();
    CDevsimFleet(const CDevsimFleet&) = delete;
    CDevsimFleet& operator=(const CDevsimFleet&) = delete;

    // Starts the devices on port, port + 1, ...; port 0 looks for a free run
    // of ports. False with the reason when they cannot all listen.
    bool Start(uint16_t port, std::string* why);
    void Stop();

    size_t Size() const { return m_devices.size(); }
    devsim::CDeviceSimulator& Device(size_t i) { return *m_devices[i]; }
    const Identity& IdentityAt(size_t i) const { return m_identities[i]; }
    // The devices as discovery replies describe them (started devices only).
    std::vector<CDiscoveryResponder::Device> DiscoveryRecords() const;

private:
    bool StartRun(uint16_t first);
    void SetNetworkBlock(size_t i);

    std::vector<std::unique_ptr<devsim::CDeviceSimulator>> m_devices;
    std::vector<Identity> m_identities;
};
