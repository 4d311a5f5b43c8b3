/*
 * Checks the error-code layer: each code's text in both languages against a table, the answer of
 * an uninitialised library, the per-thread last error and the debug line that SetLastError writes.
 * Texts come back GBK-encoded, so GbkToUtf8 converts them before they are compared with the UTF-8
 * literals here. The fixture marks the library initialised for each test, then clears that flag
 * and the debug sink afterwards so no test leaks state into the next.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

#include "DebugSink.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

namespace {

// A GBK character is one or two bytes and becomes at most three in UTF-8, so an output of four
// times the input plus four always suffices. A failed open or conversion returns a marker text
// that matches no table entry, so the comparison fails visibly.
std::string GbkToUtf8(const char* gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string in(gbk);
    std::vector<char> out(in.size() * 4 + 4);
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "<invalid GBK>";
    // The bytes written are the buffer size minus the room iconv left free.
    return std::string(out.data(), out.size() - dstLeft);
}

struct Text {
    uint32_t code;
    const char* chinese;
    const char* english;
};

// Codes 20, 159, 177 and 0xFFFFFFFF lie outside the two known ranges 0–19 and 160–176, and expect
// the generic text, as 162 inside a range also does.
const Text kTable[] = {
    {0, "没有错误", "No error"},
    {1, "操作/配置失败", "Operation/configuration failure"},
    {2, "获取配置失败", "Failed to get the configuration"},
    {3, "获取数据失败", "Failed to get data"},
    {4, "参数有问题", "Wrong parameter"},
    {5, "权限不足", "No permissions"},
    {6, "该用户不存在", "The user does not exist"},
    {7, "用户密码错误", "Wrong password"},
    {8, "该用户已经登录", "User is already logged"},
    {9, "用户被踢除", "You was kicked"},
    {10, "正在升级, 不允许再请求升级", "Upgrading，is not allowed to request upgrade again"},
    {11, "没有足够的缓冲空间存放升级文件", "There is not enough buffer space to store upgrade file"},
    {12, "接收升级数据超时", "Receive data timeout"},
    {13, "升级包数据错误", "Upgrade package data error"},
    {14, "同版本,是否继续升级", "It's the same version, do you want to continue the upgrade"},
    {15, "版本比原来版本低,是否继续升级", "It's a lower version, do you want to continue the upgrade"},
    {16, "升级异常", "Upgrade exception"},
    {17, "升级写FLASH失败", "Fail to write FLASH"},
    {18, "格式化过程中, 不允许录像和硬盘操作", "You can't record and perform HDD operation while formatting"},
    {19, "录像过程中, 不允许硬盘操作", "Recording, operation on HDD is not allowed"},
    {160, "没有初始化", "Uninitialized"},
    {161, "用户没有登录", "Not logged in"},
    {162, "unknown", "unknown"},
    {163, "传入参数不合法", "Illegal parameter"},
    {164, "接收到的数据包大小不符", "Packet size does not match"},
    {165, "加载解码库SDK失败", "Fail to load decoding library SDK"},
    {166, "加载播放库SDK失败", "Fail to load play library SDK"},
    {167, "创建SOCKET失败", "Failed to create SOCKET"},
    {168, "SOCKET属性配置失败", "Failed to config SOCKET property"},
    {169, "SOCKET绑定失败", "Failed to bind SOCKET"},
    {170, "目标设备连不上, SOCKET异常", "Devices can not connect, SOCKET exception"},
    {171, "无法连接", "Unable to connect"},
    {172, "发送失败", "Failed to send"},
    {173, "接收超时", "Receive timeout"},
    {174, "文件打开失败", "Failed to open the file"},
    {175, "内存申请失败", "Failed to allocate memory"},
    {176, "回调函数中不允许调用", "Not allowed inside a callback"},
    {20, "unknown", "unknown"},
    {159, "unknown", "unknown"},
    {177, "unknown", "unknown"},
    {0xFFFFFFFF, "unknown", "unknown"},
};

class NetError : public ::testing::Test {
protected:
    void SetUp() override { NetSetInitialised(true); }
    void TearDown() override {
        NetSetInitialised(false);
        OrvSetDebugSinkForTest({});
    }
};

TEST_F(NetError, EveryTextMatchesTheTableInBothLanguages) {
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.code);
        // Language 0 selects the Chinese text and 1 the English; any other value, here 7, must
        // give the same contents as English.
        EXPECT_EQ(GbkToUtf8(ORV_Net_ErrorMsgGet(&row.code, 0)), row.chinese);
        EXPECT_STREQ(GbkToUtf8(ORV_Net_ErrorMsgGet(&row.code, 1)).c_str(), row.english);
        EXPECT_STREQ(ORV_Net_ErrorMsgGet(&row.code, 7), ORV_Net_ErrorMsgGet(&row.code, 1));
    }
}

// With the flag cleared, the last-error getter reports 160 and the message getter returns its own
// text whatever code is passed, even null. Setting the flag again shows that the stored 161 was
// kept all along.
TEST_F(NetError, UninitialisedLibraryAnswers160AndItsOwnText) {
    NetSetInitialised(false);
    SetLastError(161);
    uint32_t code = 7;
    EXPECT_EQ(ORV_Net_LastErrorGet(), 160u);
    EXPECT_STREQ(ORV_Net_ErrorMsgGet(&code, 1), "SDK Uninitialized");
    EXPECT_EQ(GbkToUtf8(ORV_Net_ErrorMsgGet(nullptr, 0)), "SDK未初始化");
    NetSetInitialised(true);
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
}

// A worker thread's 173 does not replace the main thread's 161, and a null code pointer reads the
// calling thread's own value.
TEST_F(NetError, LastErrorIsPerThreadAndNullCodeMeansLastError) {
    SetLastError(161);
    uint32_t other = 0;
    std::string otherText;
    std::thread([&] {
        SetLastError(173);
        other = ORV_Net_LastErrorGet();
        otherText = ORV_Net_ErrorMsgGet(nullptr, 1);
    }).join();
    EXPECT_EQ(other, 173u);
    EXPECT_EQ(otherText, "Receive timeout");
    EXPECT_EQ(ORV_Net_LastErrorGet(), 161u);
    EXPECT_STREQ(ORV_Net_ErrorMsgGet(nullptr, 1), "Not logged in");
    uint32_t fresh = 99;
    // A thread that never set an error reads 0.
    std::thread([&] { fresh = GetLastError(); }).join();
    EXPECT_EQ(fresh, 0u);
}

TEST_F(NetError, SetLastErrorAlwaysWritesItsLineToTheDebugSink) {
    std::vector<std::string> lines;
    OrvSetDebugSinkForTest([&](const char* text) { lines.emplace_back(text); });
    SetLastError(170);
    SetLastError(4000000000u);  // the line is cut to its 32-byte buffer
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[ERROR]SetLastError(170)\n");
    // The full line "[ERROR]SetLastError(4000000000)\n" is 32 characters. With one byte of the 32
    // kept for the terminator, the trailing newline is lost, leaving 31.
    EXPECT_EQ(lines[1].size(), 31u);
    // Only the logged text is cut; the stored code keeps all ten digits.
    EXPECT_EQ(GetLastError(), 4000000000u);
}

}  // namespace
