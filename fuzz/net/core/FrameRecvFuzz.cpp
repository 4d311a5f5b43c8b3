// Feeds arbitrary bytes, as a device would send them, to the frame receiver.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/CCryptSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    int fd[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) return 0;
    int bufSize = 262144;
    setsockopt(fd[0], SOL_SOCKET, SO_SNDBUF, &bufSize, sizeof(bufSize));
    setsockopt(fd[1], SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof(bufSize));
    if (size > 0) (void)!send(fd[0], data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd[0]);  // the receiver sees the end instead of waiting for more

    DeviceKey_t key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>('0' + i % 10);
    // A capacity taken from the input exercises the small-buffer checks too.
    const int cap = size > 0 ? 1 + data[0] * 17 : 4178;
    std::vector<uint8_t> buf(static_cast<size_t>(cap));
    for (int frames = 0; frames < 1000; ++frames) {
        CCryptSocket crypt(key);
        int got = crypt.Recv(fd[1], buf.data(), cap, 0);
        if (got < 0) break;
        if (got > cap) __builtin_trap();
    }
    close(fd[1]);
    return 0;
}
