#pragma once
// Which network interfaces are up: discovery replies are multicast, so the
// stand-alone simulator answers searches only where nothing but loopback is
// up (a private network namespace), never on a network others share.
#include <string>
#include <vector>

struct NetInterface {
    std::string strName;
    unsigned uFlags = 0;  // IFF_* of SIOCGIFFLAGS
};

// The interfaces of this network namespace; empty when they cannot be read.
std::vector<NetInterface> ListNetInterfaces();
// The name of the first interface that is up and not loopback; empty when
// there is none.
std::string FirstOutsideInterfaceUp(const std::vector<NetInterface>& interfaces);
