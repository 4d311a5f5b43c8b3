#pragma once
// The few plain types and constants of the original dialog code that the
// client keeps, so that its classes read as they are specified: BOOL results,
// COLORREF colours (0x00BBGGRR, turned into QColor by ColorFromColorRef
// only), dialog results and message-box flags.
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using COLORREF = uint32_t;
// Message parameters are 64 bits wide: a pointer or a 64-bit time fits.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

// Results of a modal dialog or a message box; also the control ids of the
// OK and Cancel buttons of a template.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Message-box flags (buttons, icon, default button).
enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNO = 0x0004,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_DEFBUTTON2 = 0x0100,
    MB_TOPMOST = 0x00040000,
    MB_TYPEMASK = 0x000F,
    MB_ICONMASK = 0x00F0,
};
