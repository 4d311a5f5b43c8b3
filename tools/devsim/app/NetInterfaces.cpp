/*
 * Lists the interfaces of the current network namespace with their flags, read through one
 * datagram socket used only for SIOCGIFFLAGS, and picks the first interface that is up and not
 * loopback.
 */
#include "NetInterfaces.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

std::vector<NetInterface> ListNetInterfaces() {
    std::vector<NetInterface> out;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without the socket the list is empty, which callers must read as unknown, not as no
    // interfaces.
    if (fd < 0) return out;
    if (struct if_nameindex* names = if_nameindex()) {
        // The list from if_nameindex ends with an entry whose index is zero.
        for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
            ifreq request{};
            std::strncpy(request.ifr_name, n->if_name, IFNAMSIZ - 1);
            NetInterface entry;
            entry.strName = n->if_name;
            // An interface whose flags cannot be read counts as up: the
            // check must not pass on a guess.
            entry.uFlags = ioctl(fd, SIOCGIFFLAGS, &request) == 0 ? static_cast<unsigned short>(request.ifr_flags)
                                                                  : static_cast<unsigned>(IFF_UP);
            out.push_back(entry);
        }
        if_freenameindex(names);
    }
    close(fd);
    return out;
}

std::string FirstOutsideInterfaceUp(const std::vector<NetInterface>& interfaces) {
    for (const auto& i : interfaces) {
        // Both bits must hold: loopback is skipped even when up, and a down interface is skipped
        // even when it is not loopback.
        if ((i.uFlags & IFF_UP) != 0 && (i.uFlags & IFF_LOOPBACK) == 0) return i.strName;
    }
    return {};
}
