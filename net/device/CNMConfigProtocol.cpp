/*
 * Reads and writes fixed configuration blocks by type and item index, and exports or imports the
 * device's whole configuration. A type selects one row of a table holding its get and set
 * commands, and the item index travels in the header's channel byte. Export streams the device's
 * answer messages into a file that is committed only once the device marks the end. Import sends a
 * start message carrying the total size, then the file in 4096-byte pieces on one connection, and
 * waits for an answer only to the last piece. Every buffer that held block data is zeroed before
 * it is released.
 */
#include "device/CNMConfigProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CAtomicFile.h"
#include "CByteWriter.h"
#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

namespace {

// FindConfigCmd indexes this table by position, not by the type field, so row i must describe type
// i + 1. The VIDEO_SIZE row is the one read-only block: its set command is its get command and
// writable is false.
constexpr ConfigCmdInfo kConfigCmds[] = {
    {CFG_OSD, QVMX_CMD_CFG_OSD_GET, QVMX_CMD_CFG_OSD_SET, 98, true},
    {CFG_PRIVACY_MASK, QVMX_CMD_CFG_PRIVACY_MASK_GET, QVMX_CMD_CFG_PRIVACY_MASK_SET, 69, true},
    {CFG_SNAPSHOT, QVMX_CMD_CFG_SNAPSHOT_GET, QVMX_CMD_CFG_SNAPSHOT_SET, 5, true},
    {CFG_AUDIO, QVMX_CMD_CFG_AUDIO_GET, QVMX_CMD_CFG_AUDIO_SET, 20, true},
    {CFG_GENERAL, QVMX_CMD_CFG_GENERAL_GET, QVMX_CMD_CFG_GENERAL_SET, 136, true},
    {CFG_CMD_06, QVMX_CMD_CFG_CMD_06_GET, QVMX_CMD_CFG_CMD_06_SET, 0, true},
    {CFG_NTP, QVMX_CMD_CFG_NTP_GET, QVMX_CMD_CFG_NTP_SET, 154, true},
    {CFG_SYSTEM_TIME, QVMX_CMD_CFG_SYSTEM_TIME_GET, QVMX_CMD_CFG_SYSTEM_TIME_SET, 12, true},
    {CFG_TIME_ZONE, QVMX_CMD_CFG_TIME_ZONE_GET, QVMX_CMD_CFG_TIME_ZONE_SET, 4, true},
    {CFG_NETWORK, QVMX_CMD_CFG_NETWORK_GET, QVMX_CMD_CFG_NETWORK_SET, 595, true},
    {CFG_CMD_11, QVMX_CMD_CFG_CMD_11_GET, QVMX_CMD_CFG_CMD_11_SET, 0, true},
    {CFG_EMAIL, QVMX_CMD_CFG_EMAIL_GET, QVMX_CMD_CFG_EMAIL_SET, 453, true},
    {CFG_AUTO_MAINTAIN, QVMX_CMD_CFG_AUTO_MAINTAIN_GET, QVMX_CMD_CFG_AUTO_MAINTAIN_SET, 6, true},
    {CFG_STORAGE, QVMX_CMD_CFG_STORAGE_GET, QVMX_CMD_CFG_STORAGE_SET, 14, true},
    {CFG_RECORD_SCHEDULE, QVMX_CMD_CFG_RECORD_SCHEDULE_GET, QVMX_CMD_CFG_RECORD_SCHEDULE_SET, 462, true},
    {CFG_SNAPSHOT_SCHEDULE, QVMX_CMD_CFG_SNAPSHOT_SCHEDULE_GET, QVMX_CMD_CFG_SNAPSHOT_SCHEDULE_SET, 453, true},
    {CFG_MOTION_DETECT, QVMX_CMD_CFG_MOTION_DETECT_GET, QVMX_CMD_CFG_MOTION_DETECT_SET, 1012, true},
    {CFG_OCCLUSION, QVMX_CMD_CFG_OCCLUSION_GET, QVMX_CMD_CFG_OCCLUSION_SET, 500, true},
    {CFG_VIDEO_LOSS, QVMX_CMD_CFG_VIDEO_LOSS_GET, QVMX_CMD_CFG_VIDEO_LOSS_SET, 464, true},
    {CFG_GPIO_IN, QVMX_CMD_CFG_GPIO_IN_GET, QVMX_CMD_CFG_GPIO_IN_SET, 542, true},
    {CFG_EXCEPTION_IN, QVMX_CMD_CFG_EXCEPTION_IN_GET, QVMX_CMD_CFG_EXCEPTION_IN_SET, 509, true},
    {CFG_EVENT_CAPTURE, QVMX_CMD_CFG_EVENT_CAPTURE_GET, QVMX_CMD_CFG_EVENT_CAPTURE_SET, 25, true},
    {CFG_GPIO_OUT, QVMX_CMD_CFG_GPIO_OUT_GET, QVMX_CMD_CFG_GPIO_OUT_SET, 485, true},
    {CFG_OUTPUT_CONTROL, QVMX_CMD_CFG_OUTPUT_CONTROL_GET, QVMX_CMD_CFG_OUTPUT_CONTROL_SET, 2, true},
    {CFG_ONE_KEY_CLEAR, QVMX_CMD_CFG_ONE_KEY_CLEAR_GET, QVMX_CMD_CFG_ONE_KEY_CLEAR_SET, 11, true},
    {CFG_ONE_KEY_ARM, QVMX_CMD_CFG_ONE_KEY_ARM_GET, QVMX_CMD_CFG_ONE_KEY_ARM_SET, 16, true},
    {CFG_VIDEO_SIZE, QVMX_CMD_CFG_VIDEO_SIZE_GET, QVMX_CMD_CFG_VIDEO_SIZE_GET, 16, false},
    {CFG_REMOTE_ACCESS, QVMX_CMD_CFG_REMOTE_ACCESS_GET, QVMX_CMD_CFG_REMOTE_ACCESS_SET, 22, true},
    {CFG_HTTP_PORT, QVMX_CMD_CFG_HTTP_PORT_GET, QVMX_CMD_CFG_HTTP_PORT_SET, 4, true},
};
// Ties the row count to kFirstType..kLastType, so FindConfigCmd never indexes past the end.
static_assert(std::size(kConfigCmds) == 29);

// A block must fit in one message: 1 to 4096 bytes from a non-null buffer.
bool BlockArgsValid(const void* buffer, uint32_t size) {
    return buffer != nullptr && size != 0 && size <= kMsgMaxData;
}

// The index travels in the header's one-byte channel field: a larger one
// would name another item's block.
bool IndexValid(uint32_t index) { return index <= 255; }

// The export is written to a file of its own beside the target (created
// readable by its owner only) and takes the target's place only once the
// transfer is complete: a failed export leaves no file of its own behind
// and never touches one it did not write. An existing target that is not
// writable stays as it is, also where the folder would allow replacing it:
// a user who made a file read-only meant it.
bool ExportTargetRefused(const char* path) {
    // A missing target passes, because stat fails. A directory or other non-regular file, a file
    // with no write bit, or one this process cannot write (mode 0644 owned by another user) is
    // refused.
    struct stat st {};
    return stat(path, &st) == 0 &&
           (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0);
}

}  // namespace

const ConfigCmdInfo* CNMConfigProtocol::FindConfigCmd(int type) {
    if (type < kFirstType || type > kLastType) return nullptr;
    // With kFirstType 1, type 1 maps to row 0 and type 29 to row 28.
    return &kConfigCmds[type - kFirstType];
}

// The request goes out whatever the buffer is, so that a caller can learn a
// block's size from *received; only the copy needs a buffer that fits.
bool CNMConfigProtocol::GetDevConfig(int type, uint32_t index, uint8_t* buffer, uint32_t size, uint32_t* received) {
    const ConfigCmdInfo* info = FindConfigCmd(type);
    // The buffer and size are not checked here, so a size query with a null buffer still reaches
    // the device.
    if (info == nullptr || received == nullptr || !IndexValid(index)) return IllegalParam();
    std::vector<uint8_t> data(kMsgMaxData);
    int len = 0;
    uint8_t answerType = 0;
    if (!CmdRequestData(CmdClass(info->get), CmdSub(info->get), static_cast<uint8_t>(index), &answerType, data.data(),
                        &len, kRequestTimeoutMs)) {
        g_DebugLog.Trace("[ERROR][%d,%d]GetConfig return false\n", CmdClass(info->get), CmdSub(info->get));
        return false;
    }
    *received = static_cast<uint32_t>(len);
    if (static_cast<uint32_t>(len) != size) {
        g_DebugLog.Trace("[WARN]GetDevConfig() BufLen(%d) != RecvLen(%d)\n", static_cast<int>(size), len);
        SetLastError(NET_ERR_PACKET_SIZE);
        explicit_bzero(data.data(), data.size());
        return false;
    }
    // Only reached when the sizes match, so a null buffer is accepted when the block itself is
    // empty.
    if (buffer == nullptr && size != 0) {
        explicit_bzero(data.data(), data.size());
        return IllegalParam();
    }
    if (size != 0) std::memcpy(buffer, data.data(), size);
    explicit_bzero(data.data(), data.size());  // blocks may hold passwords
    return true;
}

bool CNMConfigProtocol::SetDevConf(int type, uint32_t index, const uint8_t* buffer, uint32_t size) {
    if (!BlockArgsValid(buffer, size)) {
        g_DebugLog.Trace("[WARN]SetDevConf() InBuflen(%d) is Error\n", static_cast<int>(size));
        return IllegalParam();
    }
    const ConfigCmdInfo* info = FindConfigCmd(type);
    if (info == nullptr || !info->writable || !IndexValid(index)) return IllegalParam();
    // A private, writable copy of the caller's const block, because the request call takes a
    // non-const buffer and length. The copy is wiped afterwards.
    std::vector<uint8_t> data(buffer, buffer + size);
    int len = static_cast<int>(size);
    uint8_t answerType = 0;
    bool ok = CmdRequestData(CmdClass(info->set), CmdSub(info->set), static_cast<uint8_t>(index), &answerType,
                             data.data(), &len, kRequestTimeoutMs, static_cast<int>(data.size()));
    explicit_bzero(data.data(), data.size());
    if (!ok) g_DebugLog.Trace("[ERROR][%d,%d]SetConfig return false\n", CmdClass(info->set), CmdSub(info->set));
    return ok;
}

bool CNMConfigProtocol::ExportConf(const char* path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    // The export runs on a connection of its own: the request carries no data, and the socket is
    // kept open for the stream of answers.
    int s = ConnectSend(CmdClass(QVMX_CMD_CONFIG_EXPORT), CmdSub(QVMX_CMD_CONFIG_EXPORT), 0, 0, nullptr, 0);
    if (s < 0) {
        g_DebugLog.Trace("[ERROR]ExportConf false\n");
        return false;
    }
    bool ok = false;
    {
        CAtomicFile file;
        // The target is checked before it is opened, and the file is created with mode 0600.
        if (ExportTargetRefused(path) || !file.Open(path, 0600)) {
            SetLastError(NET_ERR_FILE_OPEN);
        } else {
            std::vector<uint8_t> packet(kMsgMaxData);
            // answered turns true after the first pass, so it is false only while the first
            // message is awaited.
            for (bool answered = false;; answered = true) {
                int len = static_cast<int>(packet.size());
                uint8_t last = 0;
                bool arrived = false;
                // A transfer that breaks off is a failure: the file would
                // hold a cut configuration that an import then sends back.
                if (!RecvPacket(s, packet.data(), &len, &last, &arrived)) {
                    // Only when the very first receive times out with nothing at all arrived is
                    // the request noted as unanswered.
                    if (!arrived && !answered && GetLastError() == static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT))
                        NoteUnanswered();
                    // A message arrived but could not be taken as data, which counts as the end of
                    // the stream, so the file is committed.
                    if (arrived) {  // the device ended with a message without data
                        ok = file.Commit(CAtomicFile::Sync::None);
                        if (!ok) SetLastError(NET_ERR_FILE_OPEN);
                    }
                    break;
                }
                if (len > 0 && !file.Write(packet.data(), static_cast<size_t>(len))) {
                    SetLastError(NET_ERR_FILE_OPEN);
                    break;
                }
                // The end comes either from the last-message flag or from an empty message. For
                // example, pieces of 4096, 4096 and 1000 bytes with the flag on the third give a
                // 9192-byte file.
                if (last != 0 || len == 0) {
                    ok = file.Commit(CAtomicFile::Sync::None);
                    if (!ok) SetLastError(NET_ERR_FILE_OPEN);
                    break;
                }
            }
            explicit_bzero(packet.data(), packet.size());
        }
    }
    CloseSocket(&s);
    return ok;
}

bool CNMConfigProtocol::ImportConf(const char* path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) {
        SetLastError(NET_ERR_FILE_OPEN);
        return false;
    }
    struct stat st {};
    // The size must be positive and must fit the 32-bit size that ImportConfData and the start
    // message use. Both failures report the out-of-memory code.
    if (fstat(fileno(file), &st) != 0 || st.st_size <= 0 || st.st_size > 0xFFFFFFFFLL) {
        std::fclose(file);
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    if (got != data.size()) {
        explicit_bzero(data.data(), data.size());
        SetLastError(NET_ERR_FILE_OPEN);
        return false;
    }
    bool ok = ImportConfData(data.data(), static_cast<uint32_t>(data.size()));
    explicit_bzero(data.data(), data.size());
    return ok;
}

bool CNMConfigProtocol::ImportConfData(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size == 0) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    const uint8_t cls = CmdClass(QVMX_CMD_CONFIG_IMPORT);
    const uint8_t sub = CmdSub(QVMX_CMD_CONFIG_IMPORT);
    std::vector<uint8_t> start;
    // The start message holds only the 4-byte total size. The buffer is then grown to 4096 bytes
    // so it can hold the device's answer.
    CByteWriter(start).U32(size);
    start.resize(kMsgMaxData, 0);
    int len = 4;
    uint8_t type = 0;
    // type, as ConnectRequest leaves it, becomes the type byte of every following piece.
    int s = ConnectRequest(cls, sub, 0, &type, start.data(), &len, 1, kRequestTimeoutMs);
    if (s < 0) return false;
    // The piece count rounds up: 10000 bytes give 3 pieces, 4096 bytes give 1.
    const uint32_t pieces = (size + kMsgMaxData - 1) / kMsgMaxData;
    for (uint32_t i = 0; i + 1 < pieces; ++i) {
        // Every piece except the last is a full 4096 bytes and is sent without waiting for an
        // answer. For 10000 bytes, pieces 0 and 1 go out here.
        if (!SendRequest(s, cls, sub, 0, type, data + i * kMsgMaxData, static_cast<int>(kMsgMaxData), 0)) {
            CloseSocket(&s);
            return false;
        }
    }
    // For 10000 bytes the last piece starts at 8192 and holds 1808 bytes. For 4096 bytes the loop
    // above does nothing and the whole file goes out here.
    const uint32_t offset = (pieces - 1) * static_cast<uint32_t>(kMsgMaxData);
    std::vector<uint8_t> last(data + offset, data + size);
    int lastLen = static_cast<int>(last.size());
    // Only the last piece waits for the device's answer, and its result decides the import.
    bool ok = Request(s, cls, sub, 0, &type, last.data(), &lastLen, 0, kRequestTimeoutMs, static_cast<int>(last.size()));
    explicit_bzero(last.data(), last.size());
    CloseSocket(&s);
    if (!ok) g_DebugLog.Trace("[ERROR]ImportConf false\n");
    return ok;
}
