/*
 * Maps a handled signal and its si_code to a 32-bit exception code through one helper per signal,
 * and maps a code back to its name by a linear search of kNames. FromSignal's 0 for an unhandled
 * signal has no entry, so Name gives "" for it.
 */
#include "CExceptionCode.h"

#include <signal.h>

namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

// Each code appears once, so the search order does not matter.
constexpr CodeName kNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
    {0x40000015, "ABORT"},
};

using C = CExceptionCode;

// si_code plays no part here; only the caller's stack overflow test chooses between the two codes.
uint32_t FromSegv(bool stackOverflow) { return stackOverflow ? C::kStackOverflow : C::kAccessViolation; }

// BUS_ADRERR, BUS_OBJERR and any other si_code, including that of a sent signal, give
// IN_PAGE_ERROR.
uint32_t FromBus(int siCode) { return siCode == BUS_ADRALN ? C::kDatatypeMisalignment : C::kInPageError; }

uint32_t FromIll(int siCode) {
    // A SIGILL sent by kill carries neither privileged code, so it reads as an illegal
    // instruction.
    return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? C::kPrivInstruction : C::kIllegalInstruction;
}

uint32_t FromFpe(int siCode) {
    switch (siCode) {
    case FPE_INTDIV: return C::kIntDivideByZero;
    case FPE_INTOVF: return C::kIntOverflow;
    case FPE_FLTDIV: return C::kFltDivideByZero;
    case FPE_FLTOVF: return C::kFltOverflow;
    case FPE_FLTUND: return C::kFltUnderflow;
    case FPE_FLTRES: return C::kFltInexactResult;
    // FPE_FLTSUB is the subscript-out-of-range code, hence the array bounds code.
    case FPE_FLTSUB: return C::kArrayBoundsExceeded;
    default: return C::kFltInvalidOperation;  // FPE_FLTINV and signals sent by kill
    }
}

uint32_t FromTrap(int siCode) {
    switch (siCode) {
    case TRAP_TRACE:
    case TRAP_BRANCH:
    case TRAP_HWBKPT: return C::kSingleStep;
    default: return C::kBreakpoint;  // TRAP_BRKPT, and SI_KERNEL for int3 on x86
    }
}

}  // namespace

uint32_t CExceptionCode::FromSignal(int signo, int siCode, bool stackOverflow) {
    switch (signo) {
    case SIGSEGV: return FromSegv(stackOverflow);
    case SIGBUS: return FromBus(siCode);
    case SIGILL: return FromIll(siCode);
    case SIGFPE: return FromFpe(siCode);
    case SIGTRAP: return FromTrap(siCode);
    // Raised by abort() or sent, SIGABRT always gets the same code.
    case SIGABRT: return kAbort;
    default: return 0;
    }
}

const char* CExceptionCode::Name(uint32_t code) {
    for (const CodeName& entry : kNames) {
        if (entry.code == code) return entry.name;
    }
    return "";
}
