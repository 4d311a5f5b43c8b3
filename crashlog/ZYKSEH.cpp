// The library's exports and its one static object: constructing it when the
// library loads is what puts the crash handler in place.
#include "ZYKSEH.h"

#include "CCrashReporter.h"

#define ZYKSEH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CCrashReporter g_CrashReporter;

// GBK: "功能:  捕获程序异常信息, 供日后跟踪错误\n版本:  1.0\n"
constexpr char kInformation[] =
    "\xB9\xA6\xC4\xDC:  "
    "\xB2\xB6\xBB\xF1\xB3\xCC\xD0\xF2\xD2\xEC\xB3\xA3\xD0\xC5\xCF\xA2, "
    "\xB9\xA9\xC8\xD5\xBA\xF3\xB8\xFA\xD7\xD9\xB4\xED\xCE\xF3\n"
    "\xB0\xE6\xB1\xBE:  1.0\n";

}  // namespace

ZYKSEH_EXPORT void ZYKSEH_Enable(void) {}

ZYKSEH_EXPORT const char* ZYKSEH_Information(void) { return kInformation; }
