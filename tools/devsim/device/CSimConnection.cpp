/*
 * Runs one client connection of the simulated device on its own thread: reads frames made of a
 * magic value, a body length and an encoded body, opens and decodes each into a message, and hands
 * it to the server's command handler until the stream fails or the connection is closed. Account,
 * role and client-socket values sit behind m_infoLock because other threads read them, and
 * m_sendLock keeps frames sent from different threads from interleaving. Close shuts the socket
 * down fully, while Reset sets the socket's reset-on-close flag and shuts down only reading.
 */
#include "CSimConnection.h"

#include "CByteReader.h"
#include "CSimMessageCodec.h"
#include "CSimServer.h"
#include "DebugSink.h"

namespace devsim {

namespace {
// A client that stops in the middle of a frame for longer than this has
// broken the stream; the device gives the connection up.
constexpr int kFrameGapMs = 10000;
}  // namespace

CSimConnection::CSimConnection(uint32_t id, int fd, int wakeFd, CSimServer& server)
    : m_dwId(id), m_server(server), m_socket(fd, wakeFd) {}

CSimConnection::~CSimConnection() { Stop(); }

bool CSimConnection::Start() { return m_thread.StartThread(&CSimConnection::ThreadProc, this); }

// After Reset only the read side is shut, so the reset-on-close path is kept; otherwise a full
// Shutdown wakes the thread out of its read before Stop waits for it.
void CSimConnection::Stop() {
    if (m_bReset.load())
        m_socket.ShutdownRead();
    else
        m_socket.Shutdown();
    m_thread.WaitForExit(300, "[WARN][devsim]connection thread did not end\n");
}

unsigned CSimConnection::ThreadProc(void* context) {
    auto* self = static_cast<CSimConnection*>(context);
    self->Run();
    // The flag is set before the server is notified, so the server already sees it when woken.
    self->m_bFinished.store(true);
    self->m_server.NotifyFinished();
    return 0;
}

void CSimConnection::Run() {
    std::vector<uint8_t> plain;
    while (!m_bClosing.load()) {
        if (!ReadFrame(plain)) break;
        auto msg = CSimMessageCodec::Decode(plain);
        if (!msg) {
            OrvDebugOutput("[WARN][devsim]message shorter than its header, connection dropped\n");
            break;
        }
        m_server.Handler().Handle(*this, *msg, plain);
    }
    // Reached on every way out of the loop: the client left, a frame was bad, or Close or Reset
    // set m_bClosing.
    m_server.Handler().OnConnectionEnd(*this);
    m_bClosing.store(true);
    if (!m_bReset.load()) m_socket.Shutdown();
}

bool CSimConnection::ReadFrame(std::vector<uint8_t>& plain) {
    uint8_t head[6];
    // The head is a 16-bit magic then a 32-bit body length; the -1 lets an idle client wait for
    // its next frame, while the body read below is held to kFrameGapMs.
    if (m_socket.ReadExact(head, sizeof(head), -1, kFrameGapMs) != CSimSocket::Result::Ok) return false;
    CByteReader reader(head, sizeof(head));
    uint16_t magic = reader.U16();
    uint32_t bodyLen = reader.U32();
    // A body shorter than 4 bytes is refused, so a head announcing length 3 drops the connection.
    if (magic != kFrameMagic || bodyLen < 4 || bodyLen > CSimCrypt::kMaxBody) {
        // Without a valid length the next frame cannot be found again.
        OrvDebugOutput("[WARN][devsim]bad frame head from the client, connection dropped\n");
        return false;
    }
    std::vector<uint8_t> body(bodyLen);
    if (m_socket.ReadExact(body.data(), body.size(), kFrameGapMs, kFrameGapMs) != CSimSocket::Result::Ok) return false;
    auto opened = m_server.Crypt().DecodeBody(body.data(), body.size());
    if (!opened) {
        OrvDebugOutput("[WARN][devsim]frame body does not open, connection dropped\n");
        return false;
    }
    plain = std::move(*opened);
    return true;
}

ConnRole CSimConnection::Role() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return m_eRole;
}

std::string CSimConnection::User() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return m_strUser;
}

uint32_t CSimConnection::Level() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return m_dwLevel;
}

// Only a non-empty user name, set through SetAccount, marks the connection as authenticated.
bool CSimConnection::Authenticated() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return !m_strUser.empty();
}

std::optional<uint32_t> CSimConnection::ClientSocket() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return m_clientSocket;
}

ConnectionInfo CSimConnection::Info() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    ConnectionInfo info;
    info.dwConnId = m_dwId;
    info.eRole = m_eRole;
    info.strUser = m_strUser;
    info.bOpen = !m_bClosing.load();
    return info;
}

void CSimConnection::SetRole(ConnRole role) {
    std::lock_guard<std::mutex> guard(m_infoLock);
    m_eRole = role;
}

void CSimConnection::SetAccount(const std::string& user, uint32_t level) {
    std::lock_guard<std::mutex> guard(m_infoLock);
    m_strUser = user;
    m_dwLevel = level;
}

void CSimConnection::SetClientSocket(uint32_t value) {
    std::lock_guard<std::mutex> guard(m_infoLock);
    m_clientSocket = value;
}

// splitAt holds cut offsets into the encoded frame; a cut not past the previous one or outside the
// frame is skipped. For a 100-byte frame and {40, 30, 120}, bytes 0–40 go out, gapMs passes, then
// bytes 40–100.
bool CSimConnection::Send(const SimMessage& msg, FrameFault fault, const std::vector<size_t>& splitAt, uint32_t gapMs,
                          std::optional<int16_t> wDataLen) {
    auto frame = m_server.Crypt().EncodeFrame(CSimMessageCodec::Encode(msg, wDataLen), fault);
    std::lock_guard<std::mutex> guard(m_sendLock);
    // Checked under the send lock, so a send that gets the lock after Close or Reset writes
    // nothing and returns false.
    if (m_bClosing.load()) return false;
    size_t from = 0;
    for (size_t cut : splitAt) {
        if (cut <= from || cut >= frame.size()) continue;
        if (!m_socket.SendAll(frame.data() + from, cut - from)) return false;
        if (!m_socket.Pause(gapMs)) return false;
        from = cut;
    }
    return m_socket.SendAll(frame.data() + from, frame.size() - from);
}

bool CSimConnection::SendRaw(const uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> guard(m_sendLock);
    if (m_bClosing.load()) return false;
    return m_socket.SendAll(data, len);
}

void CSimConnection::Close() {
    m_bClosing.store(true);
    m_socket.Shutdown();
}

// m_bReset is set first because Stop and Run check it to skip the full Shutdown.
void CSimConnection::Reset() {
    m_bReset.store(true);
    m_bClosing.store(true);
    m_socket.SetResetOnClose();
    m_socket.ShutdownRead();
}

}  // namespace devsim
