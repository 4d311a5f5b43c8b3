#pragma once
// What the simulated recorder does with each request: authenticates the
// first message of a connection, applies the test's script, runs the
// command against the device state and sends the answer. Runs on the thread
// of the connection the request came on; keeps no state of its own (the
// device's is in CSimDeviceState, a connection's exchange progress in
// SimConnProgress).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CDeviceSimulator.h"

namespace devsim {

class CSimConnection;
class CSimRecordingFile;
class CSimServer;

class CSimCommandHandler {
public:
    explicit CSimCommandHandler(CSimServer& server) : m_server(server) {}

    void Handle(CSimConnection& conn, const SimMessage& req, const std::vector<uint8_t>& plain);
    // The connection's thread is about to end.
    void OnConnectionEnd(CSimConnection& conn);

    // Requests an operator may not make (writes, user management, power,
    // upgrade, log deletion).
    static bool IsAdminOnly(uint16_t cmd);

private:
    struct Reply {
        bool bAnswer = true;          // false: the request has no answer
        uint32_t dwResult = RES_OK;
        std::vector<uint8_t> data;
        bool bBody = false;           // type byte present even without data
        std::optional<std::vector<SimMessage>> packets;  // multi-packet answer instead
        std::function<void(CSimConnection&)> after;     // runs once the answer is out
        bool bCloseAfter = false;
        uint32_t dwAnswerDelayMs = 0;
    };
    static Reply Fail(uint32_t result);
    static Reply Data(std::vector<uint8_t> data);

    uint32_t Authenticate(CSimConnection& conn, const SimMessage& req);
    Reply Execute(CSimConnection& conn, const SimMessage& req);
    void SendReply(CSimConnection& conn, const SimMessage& req, Reply& reply, const CommandScript* script);
    SimMessage Answer(const SimMessage& req, uint32_t result) const;
    // The result the answer carries; none when nothing answers.
    static std::optional<uint32_t> AnsweredResult(const Reply& reply, const CommandScript* script);

    Reply Users(CSimConnection& conn, const SimMessage& req);
    Reply Config(const SimMessage& req);
    Reply ConfigExport(const SimMessage& req);
    Reply ConfigImport(CSimConnection& conn, const SimMessage& req);
    Reply Alarms(const SimMessage& req);
    Reply Logs(const SimMessage& req);
    Reply Maintenance(const SimMessage& req);
    Reply Power(const SimMessage& req);
    Reply Upgrade(CSimConnection& conn, const SimMessage& req);
    Reply Preview(const SimMessage& req);
    Reply Search(const SimMessage& req);
    Reply Records(CSimConnection& conn, const SimMessage& req);
    Reply StreamStart(CSimConnection& conn, const SimMessage& req);
    Reply StreamCommand(const SimMessage& req);

    // recording: the file of the record the download names, when the device
    // sends that (DownloadScript::bRecording); null for scripted content.
    void StreamDownload(CSimConnection& conn, CSimRecordingFile* recording);
    void Push(uint8_t event, uint8_t channel, std::vector<uint8_t> data, const std::string* user = nullptr);
    std::vector<SimMessage> Packets(const SimMessage& req, const std::vector<std::vector<uint8_t>>& items) const;

    CSimServer& m_server;
};

}  // namespace devsim
