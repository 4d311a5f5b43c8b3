/*
 * Implements the live view bar as a framed panel. IsAnyRecording scans every device's live entries
 * in CClientData. The other shell operations do nothing or return FALSE, and paintEvent draws the
 * frame.
 */
#include "CLiveViewPanel.h"

#include <QPainter>

#include "CClientData.h"

CLiveViewPanel::CLiveViewPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x373737) {}

BYTE CLiveViewPanel::IsAnyRecording() {
    for (const DeviceRecord& dev : CClientData::GetInstance()->stDevice)
        for (const LiveEntry& live : dev.stLive)
            if (live.hRealPlay != 0 && live.bRecording != 0) return TRUE;
    return FALSE;
}

void CLiveViewPanel::SuspendPanes() {}

void CLiveViewPanel::ResumePanes() {}

void CLiveViewPanel::UpdateButtons() {}

BYTE CLiveViewPanel::OpenInSelectedPane(int, int) { return FALSE; }

BYTE CLiveViewPanel::OpenChannel(QWidget*, int, int) { return FALSE; }

BYTE CLiveViewPanel::IsLivePane(QWidget*) { return FALSE; }

void CLiveViewPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
