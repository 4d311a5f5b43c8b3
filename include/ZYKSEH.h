/* SPDX-License-Identifier: Apache-2.0 */
#ifndef ZYKSEH_H
#define ZYKSEH_H
/*
 * Crash-report library. Loading it is what matters: while it is loaded, a
 * process that dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP or SIGABRT
 * first appends a short report (local time, exception code and name, fault
 * address with module, section and offset) to <program>.RPT beside the
 * program file. Libraries call ZYKSEH_Enable only to depend on it at load
 * time.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* Does nothing; importing it makes this library a load-time dependency. */
void ZYKSEH_Enable(void);

/* The library's information text: two GBK lines, each ended by "\n".
 * The text is owned by the library and lives as long as it is loaded;
 * the caller never frees it. */
const char* ZYKSEH_Information(void);

#ifdef __cplusplus
}
#endif

#endif /* ZYKSEH_H */
