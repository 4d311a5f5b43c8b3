/*
 * Sets a skinned button's faces and icon from skin slots and its tooltip, then repaints it.
 */
#include "SkinButtonSetup.h"

#include "CSkinButton.h"
#include "skin/CSkinStore.h"

void SetupFacedButton(CSkinButton* pButton, const std::array<int, 4>& faces, int nIconSlot, int nDisabledLight,
                      const QString& strToolTip) {
    // Each slot indexes the store's image array directly, so every slot passed must lie within
    // that array.
    const QImage* images = CSkinStore::GetInstance()->m_img;
    pButton->SetImages(&images[faces[0]], &images[faces[1]], &images[faces[2]], &images[faces[3]]);
    pButton->SetImage(&images[nIconSlot], 20, -20, nDisabledLight, TRUE);
    pButton->SetToolTipText(strToolTip);
    pButton->update();
}
