#pragma once
// The AES-128 key of the device protocol: a setting of the deployment, read
// from a file when the library initialises. The file is named by
// ORV_DEVICE_KEY_FILE, else $XDG_CONFIG_HOME/ORVClient/device.key, else
// ~/.config/ORVClient/device.key, and holds 16 ASCII digits with an
// optional trailing newline. The key is never logged.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

using DeviceKey_t = std::array<uint8_t, 16>;

// What is wrong with a key file, for a program that tells its user.
enum class DeviceKeyFault {
    None,
    NoPath,        // no setting names a path
    Missing,       // no file there
    Unreadable,    // cannot be opened or read, or not a regular file
    OpenToOthers,  // group or others may read it: refused
    WrongLength,   // not 16 characters (and a line feed)
    NotDigits,     // a character that is not a digit
};

class CDeviceKey {
public:
    // The path that the settings name (empty when no home folder is known).
    static std::string KeyFilePath();
    // Reads and checks the key file. On failure returns nothing, writes one
    // line saying what is wrong and the path looked at (never the file's
    // contents) to the log, and gives the same text in *problem.
    // *fault, when given, names the kind of problem (None on success).
    static std::optional<DeviceKey_t> Load(const std::string& path, std::string* problem = nullptr,
                                           DeviceKeyFault* fault = nullptr);
    // Checks the contents of a key file; *problem says what is wrong.
    static std::optional<DeviceKey_t> Parse(const char* text, size_t size, std::string* problem = nullptr,
                                            DeviceKeyFault* fault = nullptr);
};
