/*
 * Finds and reads the file that holds the device protocol key and checks it before any key is
 * returned. KeyFilePath picks the path from the environment; Load opens it, refuses anything but a
 * private regular file, reads at most 18 bytes and gives them to Parse, which accepts exactly 16
 * digits with an optional line feed. Each refusal goes through one helper that logs a line, fills
 * the optional problem text and fault kind, and returns nothing. Buffers that held file contents
 * are wiped on every path after the read.
 */
#include "core/CDeviceKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CDebugLog.h"

// The first variable that is set and not empty wins, in the order ORV_DEVICE_KEY_FILE,
// XDG_CONFIG_HOME, HOME; with none, the empty path makes Load refuse with NoPath.
std::string CDeviceKey::KeyFilePath() {
    if (const char* file = std::getenv("ORV_DEVICE_KEY_FILE"); file != nullptr && *file != '\0') return file;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/ORVClient/device.key";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/ORVClient/device.key";
    return {};
}

namespace {

// Logs with tag as prefix, then hands the text to the caller and leaves it moved out of text.
std::optional<DeviceKey_t> Refuse(std::string* problem, DeviceKeyFault* fault, DeviceKeyFault kind, std::string text,
                                  const char* tag = "[ERROR]") {
    g_DebugLog.Trace("%sdevice key: %s\n", tag, text.c_str());
    if (problem != nullptr) *problem = std::move(text);
    if (fault != nullptr) *fault = kind;
    return std::nullopt;
}

}  // namespace

std::optional<DeviceKey_t> CDeviceKey::Parse(const char* text, size_t size, std::string* problem,
                                              DeviceKeyFault* fault) {
    if (fault != nullptr) *fault = DeviceKeyFault::None;
    // A null text is treated as empty, so it is refused as WrongLength without being read.
    if (text == nullptr) size = 0;
    // Only one line feed, and only as the 17th byte, is stripped; a carriage return or second line
    // feed leaves the size wrong.
    if (size == 17 && text[16] == '\n') size = 16;
    if (size != 16) {
        // Parse logs nothing; only Load's refusals reach the log.
        if (problem != nullptr) *problem = "holds " + std::to_string(size) + " characters, needs exactly 16 digits";
        if (fault != nullptr) *fault = DeviceKeyFault::WrongLength;
        return std::nullopt;
    }
    DeviceKey_t key{};
    for (size_t i = 0; i < 16; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            if (problem != nullptr) *problem = "holds a character that is not a digit (it needs exactly 16 digits)";
            if (fault != nullptr) *fault = DeviceKeyFault::NotDigits;
            return std::nullopt;
        }
        // The key bytes are the characters' codes, not the digit values.
        key[i] = static_cast<uint8_t>(text[i]);
    }
    return key;
}

std::optional<DeviceKey_t> CDeviceKey::Load(const std::string& path, std::string* problem, DeviceKeyFault* fault) {
    if (fault != nullptr) *fault = DeviceKeyFault::None;
    if (path.empty())
        return Refuse(problem, fault, DeviceKeyFault::NoPath,
                      "no key file path: set ORV_DEVICE_KEY_FILE, XDG_CONFIG_HOME or HOME");
    // O_NOFOLLOW refuses a symbolic link as the last path part, and O_NONBLOCK keeps opening a
    // FIFO from hanging before fstat refuses it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return Refuse(problem, fault, DeviceKeyFault::Missing,
                          "no key file at " + path + " (16 digits, mode 600; or set ORV_DEVICE_KEY_FILE)");
        return Refuse(problem, fault, DeviceKeyFault::Unreadable,
                      "cannot open " + path + " (" + std::strerror(errno) + ")");
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Refuse(problem, fault, DeviceKeyFault::Unreadable, path + " is not a regular file");
    }
    // Any group or other permission bit refuses the file, so mode 640 or 604 fails as
    // OpenToOthers.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        char mode[8];
        // Prints the permission bits in octal, such as 644, for the message.
        snprintf(mode, sizeof(mode), "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return Refuse(problem, fault, DeviceKeyFault::OpenToOthers,
                      path + " can be read by group or others (mode " + mode + "); refused: chmod 600 it",
                      "[WARN]");
    }
    // One byte more than the longest accepted content, so a longer file reads 18 bytes and fails
    // as WrongLength.
    char text[18];
    ssize_t got = 0;
    for (;;) {
        got = read(fd, text, sizeof(text));
        if (got >= 0 || errno != EINTR) break;
    }
    // Saved before close, which may change errno.
    const int readErrno = errno;
    close(fd);
    if (got < 0) {
        explicit_bzero(text, sizeof(text));
        return Refuse(problem, fault, DeviceKeyFault::Unreadable,
                      "cannot read " + path + " (" + std::strerror(readErrno) + ")");
    }
    std::string why;
    DeviceKeyFault kind = DeviceKeyFault::None;
    // The reason from Parse is prefixed with the path; neither text contains the file's bytes.
    std::optional<DeviceKey_t> key = Parse(text, static_cast<size_t>(got), &why, &kind);
    explicit_bzero(text, sizeof(text));
    if (!key) return Refuse(problem, fault, kind, path + " " + why);
    return key;
}
