/*
 * Builds the menus' look from the settings file. Each value is looked up with its default, and a
 * GradientStart or GradientEnd of -1 becomes the grey 0x969696 adjusted through AdjustColorHLS.
 */
#include "CMenuXPProfile.h"

#include <QFileInfo>

#include "CIniFile.h"
#include "CIniKey.h"
#include "CIniSection.h"
#include "skin/ColorHLS.h"

namespace {

constexpr COLORREF kGrey = 0x969696;

// The value of a key, or nDefault when the section or key is missing.
int ProfileInt(const CIniFile& ini, const char* section, const char* key, int nDefault) {
    // Every section with a matching name is searched in file order, and the first matching key
    // wins, even when an earlier section of that name lacks it.
    for (const auto& sec : ini.Sections()) {
        if (sec->GetName().trimmed().compare(QLatin1String(section), Qt::CaseInsensitive) != 0) continue;
        for (const auto& k : sec->Keys()) {
            if (k->GetName().trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                return CIniFile::AtoI(k->GetValue());
        }
    }
    return nDefault;
}

}  // namespace

CMenuXPProfile CMenuXPProfile::Read(const QString& strIniPath) {
    CMenuXPProfile profile;
    CIniFile ini;
    ini.SetPath(strIniPath);
    // The store is emptied before the optional load, so a missing file leaves every default in
    // place.
    ini.Clear();
    // Reading the look never makes the settings file.
    if (QFileInfo::exists(strIniPath)) ini.Load();
    profile.bShowGradient = ProfileInt(ini, "MenuXP", "ShowGradient", 1) != 0;
    profile.bShowGradientSel = ProfileInt(ini, "MenuEx", "ShowGradientSel", 1) != 0;
    int start = ProfileInt(ini, "MenuXP", "GradientStart", 0x0E0E0E);
    int end = ProfileInt(ini, "MenuXP", "GradientEnd", 0x2C2C2C);
    // Only -1 selects the grey; any other value, negative ones included, is taken as a colour as
    // it stands.
    profile.crGradientStart = start == -1 ? AdjustColorHLS(kGrey, 20, 0) : static_cast<COLORREF>(start);
    profile.crGradientEnd = end == -1 ? AdjustColorHLS(kGrey, 75, 0) : static_cast<COLORREF>(end);
    profile.nGradientWidth = ProfileInt(ini, "MenuXP", "GradientWidth", 30);
    return profile;
}
