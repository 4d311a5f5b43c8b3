#include "CDeviceSimulator.h"

namespace devsim {

const char* ConnRoleName(ConnRole role) {
    switch (role) {
        case ConnRole::Unknown: return "unknown";
        case ConnRole::Command: return "command";
        case ConnRole::Message: return "message";
        case ConnRole::Heartbeat: return "heartbeat";
        case ConnRole::Data: return "data";
    }
    return "?";
}

class CDeviceSimulator::CImpl {};

CDeviceSimulator::CDeviceSimulator(const std::string&) : m_pImpl(std::make_unique<CImpl>()) {}
CDeviceSimulator::~CDeviceSimulator() = default;
bool CDeviceSimulator::Start(uint16_t) { return false; }
void CDeviceSimulator::Stop() {}
bool CDeviceSimulator::IsRunning() const { return false; }
uint16_t CDeviceSimulator::Port() const { return 0; }

}  // namespace devsim
