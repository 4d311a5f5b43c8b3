/*
 * Turns device notifications into text rows of a list that fills the panel inside a one-pixel
 * frame. AddEvent finds the device by its login handle, asks EventLine for the row and inserts it
 * at the top. EventLine picks a text id through EventTextId and the kEventTexts table, then fills
 * that text with a time-and-name head and, for some events, the channel or a text carried in the
 * event's data.
 */
#include "CEventPanel.h"

#include <QListWidget>
#include <QPainter>
#include <algorithm>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CheckedFormat.h"
#include "CLangManager.h"
#include "CtrlId.h"

namespace {

// One table row: the event code and the text ids for a set and a cleared value byte; most rows
// give the same id for both.
struct EventTexts {
    uint32_t dwEvent;
    UINT nOn;   // byValue set
    UINT nOff;  // byValue 0
};

constexpr EventTexts kEventTexts[] = {
    {NET_EVT_KICKED, 558, 558},          {NET_EVT_DISCONNECTED, 559, 559},
    {NET_EVT_ADDR_CHANGED, 564, 564},    {NET_EVT_SHUTDOWN, 565, 565},
    {NET_EVT_REBOOT, 560, 560},          {NET_EVT_FACTORY_RESET, 561, 561},
    {NET_EVT_UPGRADE, 267, 268},         {NET_EVT_TIME_CHANGED, 563, 563},
    {NET_EVT_LOGIN_ELSEWHERE, 261, 261}, {NET_EVT_CONGESTION, 265, 266},
    {NET_EVT_NAME_CHANGED, 995, 995},    {NET_EVT_CHAN_NAME_CHANGED, 996, 996},
    {NET_EVT_DISK_ERROR, 566, 253},      {NET_EVT_DISK_FULL, 567, 254},
    {NET_EVT_ILLEGAL_ACCESS, 568, 568},  {NET_EVT_GPIO_ALARM, 569, 255},
    {NET_EVT_MOTION, 570, 256},          {NET_EVT_COVER, 571, 257},
    {NET_EVT_VIDEO_LOSS, 572, 258},      {NET_EVT_MANUAL_ALARM, 573, 259},
    {NET_EVT_IP_CONFLICT, 574, 260},     {NET_EVT_ALARM_CLEAR, 262, 262},
    {NET_EVT_DEFENCE, 263, 264},
};

// The text an event carries in its data (a new name).
QString DataText(const ORV_Net_DevNotify_t& event) {
    uint32_t length = event.dwDataLen;  // a packed field: copied, never bound to a reference
    // Clamps the length to the buffer, so a dwDataLen larger than szData reads no byte past it.
    length = std::min<uint32_t>(length, sizeof(event.szData));
    return CGbkCodec::ToUnicode(reinterpret_cast<const char*>(event.szData), length);
}

}  // namespace

CEventPanel::CEventPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x373737), m_list(new QListWidget(this)) {
    SetCtrlId(m_list, 214);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// A linear search of kEventTexts: NET_EVT_UPGRADE gives 267 with byValue 1 and 268 with byValue 0,
// and a code not in the table gives 0.
UINT CEventPanel::EventTextId(uint32_t dwEvent, uint8_t byValue) {
    for (const EventTexts& texts : kEventTexts)
        if (texts.dwEvent == dwEvent) return byValue != 0 ? texts.nOn : texts.nOff;
    return 0;
}

QString CEventPanel::EventLine(const ORV_Net_DevNotify_t& event, const QString& strDevName, const QDateTime& when) {
    UINT id = EventTextId(event.dwEvent, event.byValue);
    if (id == 0) return {};
    QString head = FormatText(QStringLiteral("%s  [%s]"),
                              {when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), strDevName});
    // Channels reach the text one-based, so byChannel 0 is shown as 1; the disk-error text takes
    // the byte as it stands.
    int channel = event.byChannel;
    switch (event.dwEvent) {
        case NET_EVT_NAME_CHANGED: return LangFormat(id, {head, DataText(event)});
        case NET_EVT_CHAN_NAME_CHANGED: return LangFormat(id, {head, channel + 1, DataText(event)});
        case NET_EVT_DISK_ERROR: return LangFormat(id, {head, channel});
        case NET_EVT_GPIO_ALARM:
        case NET_EVT_MOTION:
        case NET_EVT_COVER:
        case NET_EVT_VIDEO_LOSS: return LangFormat(id, {head, channel + 1});
        default: return LangFormat(id, {head});
    }
}

void CEventPanel::AddEvent(const ORV_Net_DevNotify_t* pEvent) {
    if (pEvent == nullptr) return;
    CClientData* data = CClientData::GetInstance();
    int d = data->FindDeviceByLogin(pEvent->dwHandle);
    if (d < 0) return;
    DeviceRecord& dev = data->stDevice[d];
    QString line = EventLine(*pEvent, CGbkCodec::ToUnicode(dev.szDevName), QDateTime::currentDateTime());
    // The flags are set before the empty-line check, so they follow the event even when it adds no
    // row.
    if (pEvent->dwEvent == NET_EVT_MANUAL_ALARM) dev.bManualAlarm = pEvent->byValue != 0 ? 1 : 0;
    if (pEvent->dwEvent == NET_EVT_DEFENCE) dev.bArmed = pEvent->byValue != 0 ? 1 : 0;
    if (line.isEmpty()) return;
    auto* item = new QListWidgetItem(line);
    // The row's width is the text's own advance plus 8 pixels; its height is kRowHeight.
    item->setSizeHint(QSize(m_list->fontMetrics().horizontalAdvance(line) + 8, kRowHeight));
    m_list->insertItem(0, item);
    m_list->scrollToTop();
}

void CEventPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawFrame(&dc, 0x535353, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Keeps the list one pixel in from every edge, so the frame drawn in paintEvent stays visible.
void CEventPanel::resizeEvent(QResizeEvent*) { m_list->setGeometry(rect().adjusted(1, 1, -1, -1)); }
