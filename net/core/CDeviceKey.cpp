#include "core/CDeviceKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CDebugLog.h"

std::string CDeviceKey::KeyFilePath() {
    if (const char* file = std::getenv("ORV_DEVICE_KEY_FILE"); file != nullptr && *file != '\0') return file;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/ORVClient/device.key";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/ORVClient/device.key";
    return {};
}

std::optional<DeviceKey_t> CDeviceKey::Parse(const char* text, size_t size) {
    if (text == nullptr) return std::nullopt;
    if (size == 17 && text[16] == '\n') size = 16;
    if (size != 16) return std::nullopt;
    DeviceKey_t key{};
    for (size_t i = 0; i < 16; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        key[i] = static_cast<uint8_t>(text[i]);
    }
    return key;
}

std::optional<DeviceKey_t> CDeviceKey::Load(const std::string& path) {
    if (path.empty()) {
        g_DebugLog.Trace("[ERROR]device key: no key file path (set ORV_DEVICE_KEY_FILE or HOME)\n");
        return std::nullopt;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        g_DebugLog.Trace("[ERROR]device key: cannot open %s (%s)\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        g_DebugLog.Trace("[ERROR]device key: %s is not a regular file\n", path.c_str());
        return std::nullopt;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        g_DebugLog.Trace("[WARN]device key: %s is readable by group or others; refused (chmod 600 it)\n",
                         path.c_str());
        return std::nullopt;
    }
    char text[18];
    ssize_t got = 0;
    for (;;) {
        got = read(fd, text, sizeof(text));
        if (got >= 0 || errno != EINTR) break;
    }
    close(fd);
    std::optional<DeviceKey_t> key;
    if (got > 0) key = Parse(text, static_cast<size_t>(got));
    explicit_bzero(text, sizeof(text));
    if (!key) g_DebugLog.Trace("[ERROR]device key: %s must hold exactly 16 digits\n", path.c_str());
    return key;
}
