#pragma once
// The one way the panels give a skinned button its looks: four faces from
// skin slots (normal, hover, pressed, disabled), an icon from a skin slot
// whose hover, pressed and disabled looks are it brightened by +20, -20 and
// nDisabledLight, the button sized to its faces, and a tooltip.
#include <QString>
#include <array>

class CSkinButton;

void SetupFacedButton(CSkinButton* pButton, const std::array<int, 4>& faces, int nIconSlot, int nDisabledLight,
                      const QString& strToolTip);
