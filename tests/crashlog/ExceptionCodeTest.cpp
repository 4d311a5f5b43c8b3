/*
 * Checks CExceptionCode in a table. FromSignal maps a signal, its si_code and an overflow flag to
 * a 32-bit code, and Name maps that code to its text. Each row checks both steps, so a wrong code
 * and a wrong name are caught apart. A signal with no mapping, such as SIGTERM, gives 0 and an
 * empty name.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "CExceptionCode.h"

namespace {

// One row: the inputs to FromSignal, then the expected code and name.
struct SignalCase {
    int signo;
    int siCode;
    bool overflow;
    uint32_t code;
    const char* name;
};

TEST(ExceptionCode, MapsSignalsToCodesAndNames) {
    // The code mostly follows the signal: SI_USER on SIGSEGV is still an access violation,
    // SI_KERNEL on SIGTRAP is a breakpoint, and the overflow flag alone turns SEGV_MAPERR into the
    // stack-overflow code.
    const SignalCase cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_ACCERR, false, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD, "STACK_OVERFLOW"},
        {SIGSEGV, SI_USER, false, 0xC0000005, "ACCESS_VIOLATION"},
        {SIGBUS, BUS_ADRALN, false, 0x80000002, "DATATYPE_MISALIGNMENT"},
        {SIGBUS, BUS_ADRERR, false, 0xC0000006, "IN_PAGE_ERROR"},
        {SIGBUS, BUS_OBJERR, false, 0xC0000006, "IN_PAGE_ERROR"},
        {SIGILL, ILL_ILLOPN, false, 0xC000001D, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_ILLOPC, false, 0xC000001D, "ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, false, 0xC0000096, "PRIV_INSTRUCTION"},
        {SIGILL, ILL_PRVREG, false, 0xC0000096, "PRIV_INSTRUCTION"},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_INTOVF, false, 0xC0000095, "INT_OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_FLTOVF, false, 0xC0000091, "FLT_OVERFLOW"},
        {SIGFPE, FPE_FLTUND, false, 0xC0000093, "FLT_UNDERFLOW"},
        {SIGFPE, FPE_FLTRES, false, 0xC000008F, "FLT_INEXACT_RESULT"},
        {SIGFPE, FPE_FLTINV, false, 0xC0000090, "FLT_INVALID_OPERATION"},
        {SIGFPE, FPE_FLTSUB, false, 0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003, "BREAKPOINT"},
        {SIGTRAP, SI_KERNEL, false, 0x80000003, "BREAKPOINT"},
        {SIGTRAP, TRAP_TRACE, false, 0x80000004, "SINGLE_STEP"},
        {SIGTRAP, TRAP_HWBKPT, false, 0x80000004, "SINGLE_STEP"},
        {SIGABRT, SI_TKILL, false, 0x40000015, "ABORT"},
        {SIGTERM, SI_USER, false, 0, ""},
    };
    for (const SignalCase& c : cases) {
        const uint32_t code = CExceptionCode::FromSignal(c.signo, c.siCode, c.overflow);
        // The signal and code numbers in the message show which row failed.
        EXPECT_EQ(c.code, code) << "signal " << c.signo << " code " << c.siCode;
        EXPECT_STREQ(c.name, CExceptionCode::Name(code)) << "signal " << c.signo << " code " << c.siCode;
    }
}

// Name also knows codes that FromSignal never returns. An unknown code gives "" and not null, and
// EXPECT_STREQ tells these two apart.
TEST(ExceptionCode, KnowsTheWholeNameTable) {
    EXPECT_STREQ("GUARD_PAGE", CExceptionCode::Name(0x80000001));
    EXPECT_STREQ("INVALID_HANDLE", CExceptionCode::Name(0xC0000008));
    EXPECT_STREQ("NONCONTINUABLE_EXCEPTION", CExceptionCode::Name(0xC0000025));
    EXPECT_STREQ("INVALID_DISPOSITION", CExceptionCode::Name(0xC0000026));
    EXPECT_STREQ("FLT_DENORMAL_OPERAND", CExceptionCode::Name(0xC000008D));
    EXPECT_STREQ("FLT_STACK_CHECK", CExceptionCode::Name(0xC0000092));
    EXPECT_STREQ("", CExceptionCode::Name(0xC0000007));
}

}  // namespace
