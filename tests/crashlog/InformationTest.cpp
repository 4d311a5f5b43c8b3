#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

#include "ZYKSEH.h"

namespace {

// Converts the library's GBK bytes to UTF-8 so they can be compared with a UTF-8 literal. The
// output gets three bytes per input byte plus one, which is room for any GBK text. A failure
// returns a marker that shows up in the EXPECT_EQ message.
std::string GbkToUtf8(const char* gbk) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string in(gbk);
    std::string out(in.size() * 3 + 1, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0) return "<bad GBK>";
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(Information, IsTheFixedGbkText) {
    ZYKSEH_Enable();
    const char* info = ZYKSEH_Information();
    ASSERT_NE(nullptr, info);
    // The same pointer on two calls shows that the text is static and not built anew each time.
    EXPECT_EQ(info, ZYKSEH_Information());  // one static text
    EXPECT_EQ("功能:  捕获程序异常信息, 供日后跟踪错误\n版本:  1.0\n", GbkToUtf8(info));
}

}  // namespace
