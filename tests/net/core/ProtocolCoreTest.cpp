/*
 * Unit tests for the network library's protocol core, each exercising one piece without a device:
 * the AES block cipher, the encrypted frame built and read by CCryptSocket, partial stream
 * decryption, loading and locating the device key file, request/answer pairing, the 81-byte
 * message head, and the parsing of pushed device events and of device-log lists. Socket pairs take
 * the place of connections so that sent bytes can be read back exactly, and a debug sink captures
 * log lines where a test checks what is logged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Aes.h"
#include "core/CCmdPairMap.h"
#include "core/CCryptSocket.h"
#include "core/CDeviceKey.h"
#include "session/CNMProtocolBase.h"
#include "core/CStreamDecrypt.h"
#include "DebugSink.h"
#include "session/DevNotifyParse.h"
#include "device/LogListParse.h"
#include "core/NetLastError.h"
#include "NetTestUtil.h"
#include "core/QVMX_MsgHead.h"

using namespace nettest;

namespace {

// ------------------------------------------------------------ AES core

TEST(Aes, Fips197ExampleVectors) {
    struct Vector {
        std::string key, plain, cipher;
    };
    // One vector per key size: two with 16-byte keys, then one 24-byte and one 32-byte key.
    const Vector vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.key);
        auto key = Hex(v.key);
        AesKey_t enc{}, dec{};
        ASSERT_TRUE(AesSetEncryptKey(key.data(), static_cast<uint32_t>(key.size()), &enc));
        ASSERT_TRUE(AesSetDecryptKey(key.data(), static_cast<uint32_t>(key.size()), &dec));
        // Rounds are key bytes / 4 + 6: 16 gives 10, 24 gives 12 and 32 gives 14.
        EXPECT_EQ(enc.rounds, static_cast<int>(key.size() / 4 + 6));
        auto block = Hex(v.plain);
        AesEncryptBlock(block.data(), block.data(), &enc);
        EXPECT_EQ(block, Hex(v.cipher));
        AesDecryptBlock(block.data(), block.data(), &enc);  // wrong direction: untouched
        EXPECT_EQ(block, Hex(v.cipher));
        // Decrypting in place with the decrypt schedule restores the plaintext.
        AesDecryptBlock(block.data(), block.data(), &dec);
        EXPECT_EQ(block, Hex(v.plain));
    }
    // 20 bytes is not an AES key size, and a null key is refused, so both setups return false.
    AesKey_t bad{};
    uint8_t key[20] = {};
    EXPECT_FALSE(AesSetEncryptKey(key, 20, &bad));
    EXPECT_FALSE(AesSetDecryptKey(nullptr, 16, &bad));
}

// ------------------------------------------------------------ framing

TEST(CryptFrame, SizesFollowThePaddingRule) {
    struct Case {
        int plain;
        size_t frame;
        uint32_t body;
    };
    // Each case gives the plaintext size, the whole frame size and the body length field. The body
    // is a 4-byte plain-length field plus the plaintext padded up to 16-byte blocks, and the frame
    // adds a 6-byte head. For example, 17 pads to 32, so the body is 4+32=36 and the frame 42; 1
    // and 16 both pad to 16, giving 20 and 26; 4178 pads to 4192, giving 4196 and 4202.
    const Case cases[] = {{1, 26, 20}, {16, 26, 20}, {17, 42, 36}, {4178, 4202, 4196}};
    CCryptSocket crypt(TestKey());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        std::vector<uint8_t> msg(static_cast<size_t>(c.plain), 0xA5);
        auto frame = crypt.BuildFrame(msg.data(), c.plain);
        ASSERT_EQ(frame.size(), c.frame);
        // The head holds a 16-bit magic and then the 32-bit body length, both little-endian; bytes
        // 6–9 carry the plain length in clear.
        EXPECT_EQ(frame[0] | frame[1] << 8, 0x5449);
        EXPECT_EQ(static_cast<uint32_t>(frame[2] | frame[3] << 8 | frame[4] << 16 | frame[5] << 24), c.body);
        EXPECT_EQ(static_cast<int>(frame[6] | frame[7] << 8 | frame[8] << 16 | frame[9] << 24), c.plain);
        std::vector<uint8_t> back(kMsgBufSize, 0);
        // OpenBody takes the frame from the plain-length field on and returns the plain length,
        // with the message written into back.
        EXPECT_EQ(crypt.OpenBody(frame.data() + 6, c.body, back.data(), static_cast<int>(back.size())), c.plain);
        EXPECT_TRUE(std::equal(msg.begin(), msg.end(), back.begin()));
    }
    // A null message yields an empty frame instead of a size.
    EXPECT_TRUE(crypt.BuildFrame(nullptr, 5).empty());
}

// The frames the library sends must open with a standard AES-128-ECB tool.
TEST(CryptFrame, SentFrameDecryptsWithOpensslToTheMessageAndZeroPadding) {
    SocketPair pair;
    CCryptSocket crypt(TestKey());
    std::vector<uint8_t> msg(83);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7 + 1);
    // Send reports the plain length, 83, rather than the number of bytes on the wire.
    ASSERT_EQ(crypt.Send(pair.fd[0], msg.data(), static_cast<int>(msg.size()), 0), 83);
    auto frame = pair.ReadAvailable(1);
    // The 6-byte head and 4-byte plain length come first, then 83 bytes padded to six 16-byte
    // blocks, which is 96.
    ASSERT_EQ(frame.size(), 10u + 96u);

    // The cipher goes to a private temporary directory for the openssl command-line tool, which
    // takes the key as hex on its command line; -nopad keeps the padding in its output.
    char dir[] = "/tmp/orvnetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string in = std::string(dir) + "/cipher", out = std::string(dir) + "/plain";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(frame.data() + 10), 96);
    std::string cmd = "openssl enc -d -aes-128-ecb -nopad -K 31323334353637383930313233343536 -in " + in +
                      " -out " + out + " 2>/dev/null";
    // A non-zero status fails the test, and so does openssl being absent, since the shell then
    // returns 127.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream file(out, std::ios::binary);
    std::vector<uint8_t> plain((std::istreambuf_iterator<char>(file)), {});
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    auto expected = msg;
    // The message followed by zeros up to 96 bytes: the padding must be zero bytes.
    expected.resize(96, 0);
    EXPECT_EQ(plain, expected);
}

// Frames that must be refused without writing past the caller's capacity.
TEST(CryptFrame, RecvRefusesBadFramesAndNeverOverrunsCapacity) {
    CCryptSocket sender(TestKey());
    std::vector<uint8_t> msg(100, 0x5A);
    auto good = sender.BuildFrame(msg.data(), 100);

    // withHead rewrites the magic and body length of an otherwise valid 100-byte frame; withPlain
    // rewrites only the clear plain-length field.
    auto withHead = [&](uint16_t magic, uint32_t body) {
        auto f = good;
        f[0] = static_cast<uint8_t>(magic), f[1] = static_cast<uint8_t>(magic >> 8);
        for (int i = 0; i < 4; ++i) f[2 + i] = static_cast<uint8_t>(body >> (8 * i));
        return f;
    };
    auto withPlain = [&](uint32_t plain) {
        auto f = good;
        for (int i = 0; i < 4; ++i) f[6 + i] = static_cast<uint8_t>(plain >> (8 * i));
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        int cap;
        int expect;
    };
    // A good 100-byte frame has a body of 4+112=116. The bad cases are a different magic, a body
    // of 0, a capacity of 50 below the body, a plain length of 113 above the 112 cipher bytes, a
    // plain length of 100 over a capacity of 99, and a plain length of 0. Only the unaltered frame
    // yields 100.
    const Case cases[] = {
        {"good", good, 4178, 100},
        {"bad magic", withHead(0x5450, 116), 4178, 0},
        {"body length 0", withHead(0x5449, 0), 4178, 0},
        {"body beyond capacity", good, 50, 0},
        {"plain beyond body", withPlain(113), 4178, 0},
        {"plain beyond capacity", withPlain(100), 99, 0},
        {"plain 0", withPlain(0), 4178, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.Write(0, c.frame);
        // 16 guard bytes of 0xEE past cap must survive every Recv, showing that nothing is written
        // beyond the capacity passed.
        std::vector<uint8_t> buf(static_cast<size_t>(c.cap) + 16, 0xEE);
        CCryptSocket receiver(TestKey());
        EXPECT_EQ(receiver.Recv(pair.fd[1], buf.data(), c.cap, 0), c.expect);
        for (size_t i = static_cast<size_t>(c.cap); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
    }
}

TEST(CryptFrame, HeadArrivingInPiecesIsReadWholeAndClosedPeerIsAFailure) {
    SocketPair pair;
    CCryptSocket crypt(TestKey());
    uint8_t msg[3] = {1, 2, 3};
    auto frame = crypt.BuildFrame(msg, 3);
    // Only 3 head bytes go out now and the rest follows 50 ms later, so Recv must keep reading
    // until the whole head and body have arrived.
    pair.Write(0, {frame.begin(), frame.begin() + 3});
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.Write(0, {frame.begin() + 3, frame.end()});
    });
    uint8_t buf[16] = {};
    EXPECT_EQ(crypt.Recv(pair.fd[1], buf, sizeof(buf), 0), 3);
    rest.join();
    EXPECT_EQ(buf[2], 3);
    // Closing the write end makes the next read hit end of stream, which Recv must report as a
    // negative result.
    shutdown(pair.fd[0], SHUT_WR);
    EXPECT_LT(crypt.Recv(pair.fd[1], buf, sizeof(buf), 0), 0);
}

// Only the first tenth of the buffer, rounded down to whole 16-byte blocks, is decrypted.
TEST(StreamDecrypt, DecryptsTheFirstTenthInWholeBlocks) {
    CStreamDecrypt::SetKey(TestKey());
    CStreamDecrypt* instance = CStreamDecrypt::GetInstance();
    ASSERT_NE(instance, nullptr);
    // A null buffer is refused.
    EXPECT_FALSE(instance->Decrypt(nullptr, 10));
    // 159 / 10 is 15 bytes, less than one block, so nothing is decrypted and the data stays as it
    // was.
    std::vector<uint8_t> small(159, 0x42);
    EXPECT_TRUE(instance->Decrypt(small.data(), 159));
    EXPECT_EQ(small, std::vector<uint8_t>(159, 0x42));

    std::vector<uint8_t> plain(320);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
    AesKey_t enc{};
    auto key = TestKey();
    AesSetEncryptKey(key.data(), 16, &enc);
    auto buf = plain;
    // 320 / 10 is 32 bytes, two blocks, so only the first two of these three encrypted blocks come
    // back as plaintext.
    AesEncryptBlock(buf.data(), buf.data(), &enc);
    AesEncryptBlock(buf.data() + 16, buf.data() + 16, &enc);
    AesEncryptBlock(buf.data() + 32, buf.data() + 32, &enc);  // beyond 320/160 blocks: stays cipher
    EXPECT_TRUE(instance->Decrypt(buf.data(), 320));
    // Bytes 0–31 must equal the plaintext, and bytes 32–47 must still differ from it.
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 32, plain.begin()));
    EXPECT_FALSE(std::equal(buf.begin() + 32, buf.begin() + 48, plain.begin() + 32));
}

// ------------------------------------------------------------ key file

TEST(DeviceKey, ParseAcceptsSixteenDigitsAndOneNewlineOnly) {
    // Valid text is exactly sixteen decimal digits with at most one trailing newline. One digit
    // short or over, a second newline, a letter, a trailing space and empty text are all refused.
    const std::pair<std::string, bool> cases[] = {
        {"1234567890123456", true},   {"1234567890123456\n", true},  {"123456789012345", false},
        {"12345678901234567", false}, {"1234567890123456\n\n", false}, {"123456789012345a", false},
        {"1234567890123456 ", false}, {"", false},
    };
    for (const auto& [text, ok] : cases) {
        SCOPED_TRACE(text);
        auto key = CDeviceKey::Parse(text.data(), text.size());
        EXPECT_EQ(key.has_value(), ok);
        if (key) {
            // A parsed key holds each digit's character byte, just as TestKey builds it from
            // kKeyText.
            EXPECT_EQ(*key, TestKey());
        }
    }
}

// Every log line is captured so the test can require exactly three, the first a warning, and that
// none contains the key text.
TEST(DeviceKey, LoadRefusesFilesOthersCanReadAndNeverLogsTheKey) {
    char dir[] = "/tmp/orvkeyXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/device.key";
    std::ofstream(path) << kKeyText << "\n";
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    // Mode 0644 lets group and others read, so Load returns nothing.
    chmod(path.c_str(), 0644);
    EXPECT_FALSE(CDeviceKey::Load(path).has_value());
    chmod(path.c_str(), 0600);
    auto key = CDeviceKey::Load(path);
    EXPECT_FALSE(CDeviceKey::Load(std::string(dir) + "/missing").has_value());
    // The file is truncated to five digits; it keeps mode 0600 but its contents fail Parse.
    std::ofstream(path) << "12345";
    EXPECT_FALSE(CDeviceKey::Load(path).has_value());
    // The sink is reset and the files removed before the assertions below, so a failing ASSERT
    // cannot leave them behind.
    OrvSetDebugSinkForTest({});
    std::remove(path.c_str());
    rmdir(dir);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, TestKey());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[WARN]"), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find(kKeyText), std::string::npos) << line;
}

TEST(DeviceKey, PathFollowsTheSettings) {
    // Lookup order: ORV_DEVICE_KEY_FILE is taken as is, otherwise XDG_CONFIG_HOME with
    // ORVClient/device.key appended, otherwise HOME with .config/ORVClient/device.key.
    setenv("ORV_DEVICE_KEY_FILE", "/x/key", 1);
    EXPECT_EQ(CDeviceKey::KeyFilePath(), "/x/key");
    unsetenv("ORV_DEVICE_KEY_FILE");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(CDeviceKey::KeyFilePath(), "/cfg/ORVClient/device.key");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(CDeviceKey::KeyFilePath(), "/home/u/.config/ORVClient/device.key");
}

// ------------------------------------------------------------ messages

TEST(CmdPairMap, AnswersAreTheRequestPlusOne) {
    // An answer has the same class and the sub-code plus one, but only for requests the map knows:
    // 1/1, 6/0x29 and 10/0x3D pair, while 1/2, 6/0x2B and class 11 do not, and a change of class
    // is refused.
    CCmdPairMap map;
    EXPECT_TRUE(map.IsAnswer(1, 1, 1, 2));
    EXPECT_FALSE(map.IsAnswer(1, 1, 1, 3));
    EXPECT_FALSE(map.IsAnswer(1, 2, 1, 3));
    EXPECT_FALSE(map.IsAnswer(11, 1, 11, 2));
    EXPECT_TRUE(map.IsAnswer(6, 0x29, 6, 0x2A));
    EXPECT_FALSE(map.IsAnswer(6, 0x2B, 6, 0x2C));
    EXPECT_FALSE(map.IsAnswer(1, 1, 2, 2));
    EXPECT_TRUE(map.IsAnswer(10, 0x3D, 10, 0x3E));
    // Sweeping every class and sub-code counts the request codes the map accepts, with sub+1
    // wrapping 255 to 0 through the uint8_t cast; the total must be 164.
    int requests = 0;
    for (int cls = 0; cls < 256; ++cls)
        for (int sub = 0; sub < 256; ++sub)
            requests += map.IsAnswer(static_cast<uint8_t>(cls), static_cast<uint8_t>(sub), static_cast<uint8_t>(cls),
                                     static_cast<uint8_t>(sub + 1));
    EXPECT_EQ(requests, 164);
}

// Exposes the transport's request building to a socket pair.
class TestTransport : public CNMProtocolBase {};

// The login request, written by hand from the header table.
TEST(MsgHead, LoginRequestMatchesGoldenBytes) {
    // Byte 1 is 0x51, which is 81, the head's size; bytes 3 and 4 are the 1 and 1 passed to
    // SendRequest; the user name starts at 10 and the password at 42; every other byte is zero.
    std::vector<uint8_t> golden(81, 0);
    golden[1] = 0x51;
    golden[3] = 0x01;
    golden[4] = 0x01;
    std::memcpy(&golden[10], "admin", 5);
    std::memcpy(&golden[42], "admin123", 8);

    TestTransport transport;
    transport.SetCryptKey(TestKey());
    // SetLoginInfo stores the user and password that appear in the login head built below.
    ASSERT_TRUE(transport.SetLoginInfo("127.0.0.1", 9000, "admin", "admin123"));
    SocketPair pair;
    ASSERT_TRUE(transport.SendRequest(pair.fd[0], 1, 1, 0, 0, nullptr, 0, 0));
    std::vector<uint8_t> msg(kMsgBufSize);
    CCryptSocket crypt(TestKey());
    ASSERT_EQ(crypt.Recv(pair.fd[1], msg.data(), static_cast<int>(msg.size()), 0), 81);
    msg.resize(81);
    EXPECT_EQ(msg, golden);

    uint8_t one = 0x77;
    // One data byte: the message grows to 83, byte 2 carries the 3 passed, and the little-endian
    // data length at 79–80 is 2, counting the type byte at 81 and the data byte at 82.
    ASSERT_TRUE(transport.SendRequest(pair.fd[0], 1, 0x0B, 3, 0, &one, 1, 0));
    msg.assign(kMsgBufSize, 0);
    ASSERT_EQ(crypt.Recv(pair.fd[1], msg.data(), static_cast<int>(msg.size()), 0), 83);
    EXPECT_EQ(msg[2], 3);
    EXPECT_EQ(msg[79], 2);
    EXPECT_EQ(msg[80], 0);
    EXPECT_EQ(msg[82], 0x77);
}

TEST(MsgHead, CodecRoundTripsAndDataLengthIsClamped) {
    // Fields are encoded little-endian at fixed offsets: dwResult's low byte lands at 5, dwRes74's
    // at 74, and a wDataLen of -2 becomes FE FF at 79–80.
    QVMX_MsgHead_t head{};
    head.byHeadLen = 0x51;
    head.dwResult = 0x01020304;
    head.dwRes74 = 0xA1B2C3D4;
    head.wDataLen = -2;
    uint8_t wire[81];
    EncodeMsgHead(head, wire);
    EXPECT_EQ(wire[5], 0x04);
    EXPECT_EQ(wire[74], 0xD4);
    EXPECT_EQ(wire[79], 0xFE);
    EXPECT_EQ(wire[80], 0xFF);
    QVMX_MsgHead_t back{};
    ASSERT_TRUE(DecodeMsgHead(wire, sizeof(wire), &back));
    EXPECT_EQ(std::memcmp(&back, &head, sizeof(head)), 0);
    // 80 bytes is shorter than a head, so decoding is refused.
    EXPECT_FALSE(DecodeMsgHead(wire, 80, &back));

    struct Case {
        int16_t wDataLen;
        size_t received;
        int expect;
    };
    // The result is wDataLen minus the type byte, capped by the bytes received after the 81-byte
    // head and the type byte. For example, 2 gives 1; 11 with 83 received gives 83−82=1; 32767
    // with 500 gives 418; 32767 or 4097 with 4178 gives 4096. A field of 0 or 1 gives 0, while a
    // negative field gives -1.
    const Case cases[] = {{0, 81, 0},      {1, 82, 0},          {2, 83, 1},         {11, 83, 1},
                          {32767, 4178, 4096}, {32767, 500, 418}, {-1, 4178, -1}, {4097, 4178, 4096}};
    for (const auto& c : cases) {
        head.wDataLen = c.wDataLen;
        EXPECT_EQ(MsgDataLength(head, c.received), c.expect) << c.wDataLen << "/" << c.received;
    }
}

// ------------------------------------------------------------ pushed events

std::vector<uint8_t> Pushed(uint8_t code, uint8_t channel, int16_t wDataLen, std::vector<uint8_t> data) {
    // A pushed message: channel at byte 2, 7 at byte 3, the event code at byte 4 and the signed
    // data length little-endian at 79–80, then a type byte and the data.
    std::vector<uint8_t> msg(81, 0);
    msg[1] = 0x51;
    msg[2] = channel;
    msg[3] = 7;
    msg[4] = code;
    msg[79] = static_cast<uint8_t>(wDataLen);
    msg[80] = static_cast<uint8_t>(static_cast<uint16_t>(wDataLen) >> 8);
    msg.push_back(0);  // type byte
    msg.insert(msg.end(), data.begin(), data.end());
    return msg;
}

TEST(DevNotify, MessagesBecomeEventRecords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> msg;
        uint32_t event;
        int channel, value;
        uint32_t dataLen;
    };
    std::vector<uint8_t> text = {'n', 'e', 'w', 0};
    // The data length counts the type byte, so a field of 5 with four text bytes gives 4, and a
    // length beyond what arrived is cut to what arrived. The address event reports data only for
    // exactly 595 bytes. Negative lengths give none. Codes 0, 50 and 129 report event 0 but keep
    // the channel. Motion takes its value from the first data byte, and event 83 without data
    // reports 0.
    const Case cases[] = {
        {"motion", Pushed(84, 3, 2, {1}), 84, 3, 1, 0},
        {"address, wrong length", Pushed(3, 0, 100, std::vector<uint8_t>(99, 9)), 3, 0, 0, 0},
        {"address, network block", Pushed(3, 0, 596, std::vector<uint8_t>(595, 9)), 3, 0, 0, 595},
        {"name without data", Pushed(11, 0, 1, {}), 11, 0, 0, 0},
        {"name", Pushed(11, 0, 5, text), 11, 0, 0, 4},
        {"name longer than what arrived", Pushed(12, 2, 32767, text), 12, 2, 0, 4},
        {"kicked, negative length", Pushed(1, 0, -1, text), 1, 0, 0, 0},
        {"unknown code", Pushed(50, 1, 0, {}), 0, 1, 0, 0},
        {"code 0", Pushed(0, 1, 0, {}), 0, 1, 0, 0},
        {"above 128", Pushed(129, 1, 0, {}), 0, 1, 0, 0},
        {"value without data", Pushed(83, 4, 0, {}), 83, 4, 0, 0},
        {"playback end", Pushed(128, 0, 5, {7, 0, 0, 0}), 128, 0, 0, 4},
    };
    // One record is reused for every case, so each parse must overwrite every field checked.
    auto event = std::make_unique<ORV_Net_DevNotify_t>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda maps the first word of a playback-end event's data (7 here) to the value
        // written back into szData (900).
        ParseDevNotify(c.msg.data(), c.msg.size(), 42, [](uint32_t s) { return s == 7 ? 900u : 0u; }, event.get());
        EXPECT_EQ(+event->dwEvent, c.event);
        EXPECT_EQ(+event->dwHandle, 42u);
        EXPECT_EQ(+event->byChannel, c.channel);
        EXPECT_EQ(+event->byValue, c.value);
        EXPECT_EQ(+event->dwDataLen, c.dataLen);
    }
    auto end = Pushed(128, 0, 5, {7, 0, 0, 0});
    ParseDevNotify(end.data(), end.size(), 42, [](uint32_t s) { return s == 7 ? 900u : 0u; }, event.get());
    uint32_t playback = 0;
    std::memcpy(&playback, event->szData, 4);
    EXPECT_EQ(playback, 900u);
    // With no mapper, the playback word becomes 0 instead of keeping the raw 7.
    ParseDevNotify(end.data(), end.size(), 42, {}, event.get());
    std::memcpy(&playback, event->szData, 4);
    EXPECT_EQ(playback, 0u);
}

}  // namespace

// ------------------------------------------------------------ device-log entries

namespace {

// An entry is an 81-byte head with the type at offset 12, then a 4-byte little-endian text length
// and the text without a terminator; announced may differ from the text's real length.
std::vector<uint8_t> LogEntryBytes(uint32_t type, const std::string& text, uint32_t announced) {
    std::vector<uint8_t> out(81, 0);
    std::memcpy(&out[12], &type, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(announced >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Concatenates the entries into one packet in the order given.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LogList, EntriesAreCutByTheirLengthsAndNeverPastThePacket) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<std::string> texts;
    };
    const std::string ten(10, 'a'), twenty(20, 'b');
    // An entry takes 85 bytes plus its text, so a bare 84 bytes yields none. Parsing stops at the
    // first entry whose length is 256 or more, or runs past the packet, and keeps the entries
    // before it; a length of 255 is still kept in full.
    const Case cases[] = {
        {"two entries", Join({LogEntryBytes(1, ten, 10), LogEntryBytes(2, twenty, 20)}), {ten, twenty}},
        {"empty text at the end", Join({LogEntryBytes(1, ten, 10), LogEntryBytes(2, "", 0)}), {ten, ""}},
        {"one bare entry", LogEntryBytes(1, "", 0), {""}},
        {"84 bytes", std::vector<uint8_t>(84, 0), {}},
        {"text length 300", Join({LogEntryBytes(1, ten, 10), LogEntryBytes(2, std::string(300, 'c'), 300)}), {ten}},
        {"text length 256", LogEntryBytes(1, std::string(256, 'c'), 256), {}},
        {"text past the end", Join({LogEntryBytes(1, ten, 10), LogEntryBytes(2, "abc", 50)}), {ten}},
        {"text length 255", LogEntryBytes(1, std::string(255, 'z'), 255), {std::string(255, 'z')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QVMX_Log_t> out;
        // ParseLogList returns true for every one of these, even when no entry is kept.
        EXPECT_TRUE(ParseLogList(&out, c.data.data(), static_cast<int>(c.data.size())));
        ASSERT_EQ(out.size(), c.texts.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(std::string(out[i].szContent), c.texts[i]);
    }
    std::vector<QVMX_Log_t> out;
    uint8_t byte = 0;
    // A length of zero or a null output vector returns false.
    EXPECT_FALSE(ParseLogList(&out, &byte, 0));
    EXPECT_FALSE(ParseLogList(nullptr, &byte, 1));
}

}  // namespace
