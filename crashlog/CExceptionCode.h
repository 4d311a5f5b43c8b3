#pragma once
// Exception codes of the report: a fatal signal and its si_code are named by
// the 32-bit code of the matching exception kind (0xC0000005 for an access
// violation, and so on), so that reports read the same on every platform the
// suite has run on.
#include <cstdint>

class CExceptionCode {
public:
    static constexpr uint32_t kGuardPage = 0x80000001;
    static constexpr uint32_t kDatatypeMisalignment = 0x80000002;
    static constexpr uint32_t kBreakpoint = 0x80000003;
    static constexpr uint32_t kSingleStep = 0x80000004;
    static constexpr uint32_t kAccessViolation = 0xC0000005;
    static constexpr uint32_t kInPageError = 0xC0000006;
    static constexpr uint32_t kIllegalInstruction = 0xC000001D;
    static constexpr uint32_t kArrayBoundsExceeded = 0xC000008C;
    static constexpr uint32_t kFltDenormalOperand = 0xC000008D;
    static constexpr uint32_t kFltDivideByZero = 0xC000008E;
    static constexpr uint32_t kFltInexactResult = 0xC000008F;
    static constexpr uint32_t kFltInvalidOperation = 0xC0000090;
    static constexpr uint32_t kFltOverflow = 0xC0000091;
    static constexpr uint32_t kFltUnderflow = 0xC0000093;
    static constexpr uint32_t kIntDivideByZero = 0xC0000094;
    static constexpr uint32_t kIntOverflow = 0xC0000095;
    static constexpr uint32_t kPrivInstruction = 0xC0000096;
    static constexpr uint32_t kStackOverflow = 0xC00000FD;
    // abort(): the code of a fatal application exit, named "ABORT" here.
    static constexpr uint32_t kAbort = 0x40000015;

    // The code for a fatal signal. `stackOverflow` tells that a SIGSEGV hit
    // the guard area below the faulting thread's stack. Signals other than the
    // six handled ones give 0.
    static uint32_t FromSignal(int signo, int siCode, bool stackOverflow);

    // The code's name without the "EXCEPTION_" prefix; "" for a code that has
    // none. Static text, never freed.
    static const char* Name(uint32_t code);
};
