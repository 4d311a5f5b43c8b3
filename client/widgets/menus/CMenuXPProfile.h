#pragma once
// The menus' look from the settings file (ORVClient.ini), sections "MenuXP"
// and "MenuEx", read as the original's profile reads did: section and key
// names without regard to case or surrounding blanks, values as decimal
// numbers after leading blanks (so files written by other tools, such as
// Python's configparser with its "key = value", read alike). Missing keys
// keep their defaults. Pure; any thread.
#include <QString>

#include "WinTypes.h"

struct CMenuXPProfile {
    BOOL bShowGradient = TRUE;              // MenuXP ShowGradient
    BOOL bShowGradientSel = TRUE;           // MenuEx ShowGradientSel
    COLORREF crGradientStart = 0x0E0E0E;    // MenuXP GradientStart; -1: 0xABABAB
    COLORREF crGradientEnd = 0x2C2C2C;      // MenuXP GradientEnd; -1: 0xE4E4E4
    int nGradientWidth = 30;                // MenuXP GradientWidth

    static CMenuXPProfile Read(const QString& strIniPath);
};
