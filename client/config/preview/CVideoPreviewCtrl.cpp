/*
 * The preview control plays one channel's stream and paints the OSD texts, privacy masks and
 * motion areas over it, or over black when there is no picture. StartPreview and StopPreview
 * manage the stream handle and a shared PreviewSink. The player's draw callback reaches the
 * control only through that sink, by queueing a repaint. Mouse presses pick what to drag: texts
 * come first, then masks or motion areas depending on the flags and edit switches. Moves
 * reposition a text or grow a grid-snapped rectangle, and the release stores that rectangle in the
 * first free slot.
 */
#include "CVideoPreviewCtrl.h"

#include <QMetaObject>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <cstring>
#include <memory>
#include <utility>

#include "CGbkCodec.h"
#include "CDebugLog.h"
#include "CDeviceTask.h"
#include "NetGate.h"
#include "CtrlId.h"
#include "skin/CMemoryDC.h"
#include "skin/ClientLook.h"

namespace {
// The overlay font: Tahoma, cell height 16, normal weight.
constexpr int kFontHeight = 16;
constexpr int kFontWeight = 400;
// A text holds up to 127 bytes.
constexpr size_t kTextBytes = 127;
// One colour fills both the stored masks and a mask still being drawn.
const QColor kMaskColour(50, 50, 50);

// Returns the index of the first area not in use, or -1 when all N are taken.
template <size_t N>
int FirstFree(const ORV_Net_Rect_t (&areas)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (!preview::IsInUse(areas[i])) return static_cast<int>(i);
    return -1;
}
}  // namespace

CVideoPreviewCtrl::CVideoPreviewCtrl(QWidget* pParent)
    : QWidget(pParent), m_font(LogFont(kFontHeight, kFontWeight)) {
    SetCtrlId(this, kCtrlId);
    setFixedSize(preview::kWidth, preview::kHeight);
    // Every paint covers the whole control: the picture, or black.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CVideoPreviewCtrl::~CVideoPreviewCtrl() { StopPreview(); }

// The draw callback's side of a preview stream: shared by the control and
// the stream's stop, whichever ends last.
struct PreviewSink : std::enable_shared_from_this<PreviewSink> {
    // Set by the first picture drawn and never cleared; a new stream gets a new sink.
    std::atomic<bool> bPicture{false};
    // True while an update is queued and not yet run, so at most one update waits at a time.
    std::atomic<bool> bUpdatePosted{false};
    QPointer<CVideoPreviewCtrl> ctrl;  // GUI thread only
};

BOOL CVideoPreviewCtrl::StartPreview(uint32_t dwLoginHandle, BYTE byChannel) {
    // Stopping first means a second start never leaves the earlier stream or its sink behind.
    StopPreview();
    ORV_Net_RealPlayInfo_t request{};
    request.head[0] = 2;  // the sub stream
    request.head[1] = 0;
    request.eTransMode = 0;
    request.sock = 0;
    // The device's answer comes on the stream: a refusal shows no picture,
    // and a device that does not answer holds nothing up.
    request.block = 0;
    m_hPlay = NetCall<ORV_Net_RealPlayStart>(dwLoginHandle, byChannel, static_cast<QWidget*>(this), &request, nullptr,
                                             nullptr, static_cast<ORV_Net_DataCBMode_e>(0));
    // On failure no sink is made, so HasPicture stays false and paint shows black.
    if (m_hPlay == 0) return FALSE;
    // Stretched over the whole control, as the areas' space is.
    ORV_Player_DebugConf_t conf{};
    if (NetCall<ORV_Net_VideoDebugConfGet>(m_hPlay, &conf)) {
        conf.bKeepAspect = 0;
        NetCall<ORV_Net_VideoDebugConfSet>(m_hPlay, &conf);
    }
    m_sink = std::make_shared<PreviewSink>();
    m_sink->ctrl = this;
    // The raw sink pointer passed here stays valid because m_sink, and later the stop task, own
    // the sink.
    NetCall<ORV_Net_RealPlayDrawCBRegister>(m_hPlay, &CVideoPreviewCtrl::PreviewDrawCB, m_sink.get());
    update();
    return TRUE;
}

void CVideoPreviewCtrl::StopPreview() {
    if (m_hPlay == 0) return;
    // The handle is zeroed at once, so paint and mouse moves stop using the stream before the stop
    // has run.
    const uint32_t hPlay = std::exchange(m_hPlay, 0);
    std::shared_ptr<PreviewSink> sink = std::move(m_sink);
    // Clearing ctrl means an update queued before the stop no longer repaints this control, even
    // while it lives.
    sink->ctrl = nullptr;
    // The device's acknowledgement is not waited for here; the sink stays
    // until the stop has returned, after which no callback comes.
    DeviceTaskOptions options;
    options.bMustRun = true;
    CDeviceTask::Start<bool>(
        nullptr,
        [hPlay, sink] {
            if (!NetCall<ORV_Net_RealPlayStop>(hPlay))
                g_DebugLog.Trace("[WARN]the preview's stop failed (error %u)\n", NetCall<ORV_Net_LastErrorGet>());
            return true;
        },
        {}, {}, options);
    // With m_hPlay now 0, the repaint takes the black path.
    update();
}

bool CVideoPreviewCtrl::HasPicture() const { return m_sink != nullptr && m_sink->bPicture.load(); }

void CVideoPreviewCtrl::PreviewDrawCB(HWND, HDC, void* pUser) {
    auto* sink = static_cast<PreviewSink*>(pUser);
    // A null user pointer means the call is not for a sink; it is ignored.
    if (sink == nullptr) return;
    sink->bPicture.store(true);
    // Only the first picture since the last queued update posts one. For example, five pictures
    // that arrive before the GUI thread runs cause a single repaint.
    if (sink->bUpdatePosted.exchange(true)) return;
    // The GUI thread gives the update to the control while it lives.
    QMetaObject::invokeMethod(
        qApp,
        [keep = sink->shared_from_this()] {
            // The flag is cleared before the repaint, so a picture that arrives during it queues
            // another.
            keep->bUpdatePosted.store(false);
            if (!keep->ctrl.isNull()) keep->ctrl->update();
        },
        Qt::QueuedConnection);
}

void CVideoPreviewCtrl::SetOsdText(int nIndex, const char* pszText) {
    if (nIndex < 0 || nIndex >= kOsdTexts) return;
    OsdText& text = m_texts[nIndex];
    // Text is cut at 127 bytes: a 200-byte text keeps its first 127. Null becomes empty, which
    // hides the text.
    size_t length = pszText != nullptr ? strnlen(pszText, kTextBytes) : 0;
    text.strBytes.assign(pszText != nullptr ? pszText : "", length);
    // The stored bytes are passed with their terminating zero, so the conversion sees the whole
    // text.
    text.strText = CGbkCodec::ToUnicode(text.strBytes.c_str(), text.strBytes.size() + 1);
    update();
}

void CVideoPreviewCtrl::SetOsdTextPos(int nIndex, int x, int y) {
    if (nIndex < 0 || nIndex >= kOsdTexts) return;
    m_texts[nIndex].pos = QPoint(x, y);
    update();
}

void CVideoPreviewCtrl::GetOsdTextPos(int nIndex, int* x, int* y) const {
    if (nIndex < 0 || nIndex >= kOsdTexts) return;
    if (x != nullptr) *x = m_texts[nIndex].pos.x();
    if (y != nullptr) *y = m_texts[nIndex].pos.y();
}

QSize CVideoPreviewCtrl::TextExtent(const QString& strText) const {
    return {QFontMetrics(m_font).horizontalAdvance(strText), TextCellHeight(m_font)};
}

QRect CVideoPreviewCtrl::OsdTextBox(int nIndex) const {
    // An empty box means the text is neither drawn nor grabbed by a press.
    if (nIndex < 0 || nIndex >= kOsdTexts || m_texts[nIndex].strText.isEmpty()) return {};
    return preview::TextBox(m_texts[nIndex].pos, TextExtent(m_texts[nIndex].strText));
}

void CVideoPreviewCtrl::SetMaskAreas(const ORV_Net_Rect_t areas[kMaskAreas]) {
    // Exactly kMaskAreas areas are copied, so the caller's array must hold four.
    std::memcpy(m_mask, areas, sizeof(m_mask));
    update();
}

void CVideoPreviewCtrl::GetMaskAreas(ORV_Net_Rect_t areas[kMaskAreas]) const { std::memcpy(areas, m_mask, sizeof(m_mask)); }

void CVideoPreviewCtrl::ClearMaskArea(int nIndex) {
    // Index -1 or 4, like any index out of range, clears every mask area.
    if (nIndex >= 0 && nIndex < kMaskAreas)
        m_mask[nIndex] = {};
    else
        std::memset(m_mask, 0, sizeof(m_mask));
    update();
}

void CVideoPreviewCtrl::SetMotionAreas(const ORV_Net_Rect_t areas[kMotionAreas]) {
    std::memcpy(m_motion, areas, sizeof(m_motion));
    update();
}

void CVideoPreviewCtrl::GetMotionAreas(ORV_Net_Rect_t areas[kMotionAreas]) const {
    std::memcpy(areas, m_motion, sizeof(m_motion));
}

void CVideoPreviewCtrl::ClearMotionArea(int nIndex) {
    if (nIndex >= 0 && nIndex < kMotionAreas)
        m_motion[nIndex] = {};
    else
        std::memset(m_motion, 0, sizeof(m_motion));
    update();
}

void CVideoPreviewCtrl::SetGrid(const ORV_Net_VideoSizeCfg_t* pRecord) {
    // With a null record, or one GridOf rejects, the control falls back to a default-constructed
    // Grid.
    std::optional<preview::Grid> grid = pRecord != nullptr ? preview::GridOf(*pRecord) : std::nullopt;
    m_grid = grid.value_or(preview::Grid{});
}

void CVideoPreviewCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The display's event filter has painted the picture before this.
    if (HasPicture() && m_hPlay != 0 && NetCall<ORV_Net_RealPlayIsHaveVideo>(m_hPlay)) {
        DrawOverlays(painter);
        return;
    }
    CMemoryDC memory(&painter, rect());
    memory.fillRect(rect(), Qt::black);
    DrawOverlays(memory);
}

void CVideoPreviewCtrl::DrawOverlays(QPainter& painter) const {
    // Without antialiasing, area fills and frames keep hard pixel edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Masks are painted first, texts over them and motion frames last, on top of everything.
    if ((m_nFlags & PREVIEW_DRAW_MASK) != 0) FillAreas(painter, m_mask, kMaskAreas, Drag::Mask);
    if ((m_nFlags & PREVIEW_DRAW_OSD) != 0) {
        painter.save();
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        for (int i = 0; i < kOsdTexts; ++i) {
            const QRect box = OsdTextBox(i);
            if (box.isEmpty()) continue;
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_texts[i].strText);
        }
        painter.restore();
    }
    if ((m_nFlags & PREVIEW_DRAW_MOTION) != 0) FrameAreas(painter, m_motion, kMotionAreas, Drag::Motion);
}

void CVideoPreviewCtrl::FillAreas(QPainter& painter, const ORV_Net_Rect_t* areas, int nCount, Drag eKind) const {
    for (int i = 0; i < nCount; ++i)
        if (preview::IsInUse(areas[i])) painter.fillRect(preview::RectOf(areas[i]), kMaskColour);
    QRect drag = preview::DragRect(m_start, m_current);
    // A drag under 2 x 2 pixels is not shown, the same size below which FinishDrag stores nothing.
    if (m_eDrag == eKind && drag.width() >= 2 && drag.height() >= 2) painter.fillRect(drag, kMaskColour);
}

void CVideoPreviewCtrl::FrameAreas(QPainter& painter, const ORV_Net_Rect_t* areas, int nCount, Drag eKind) const {
    painter.save();
    painter.setPen(QPen(Qt::white, 0));
    painter.setBrush(Qt::NoBrush);
    // A frame lies inside its area, one pixel wide.
    auto frame = [&painter](const QRect& rect) { painter.drawRect(rect.adjusted(0, 0, -1, -1)); };
    for (int i = 0; i < nCount; ++i)
        if (preview::IsInUse(areas[i])) frame(preview::RectOf(areas[i]));
    QRect drag = preview::DragRect(m_start, m_current);
    if (m_eDrag == eKind && drag.width() >= 2 && drag.height() >= 2) frame(drag);
    painter.restore();
}

void CVideoPreviewCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The press point is clamped into the picture, so every drag begins inside it.
    const QPoint p = preview::ClampToPicture(event->position().toPoint());
    m_start = m_current = p;
    // A press that grabs nothing leaves the drag at None, and later moves are then ignored.
    m_eDrag = Drag::None;
    if ((m_nFlags & PREVIEW_DRAW_OSD) != 0) {
        // Texts are tried first, 0 to 2: the first box holding the point wins, even in mask or
        // motion editing.
        for (int i = 0; i < kOsdTexts; ++i) {
            if (!OsdTextBox(i).contains(p)) continue;
            // Against the box as shown: one moved in from an edge follows
            // the mouse from where it is seen.
            m_grab = p - OsdTextBox(i).topLeft();
            m_eDrag = static_cast<Drag>(static_cast<int>(Drag::Text0) + i);
            return;
        }
    }
    // Presses on a full set of areas start nothing; the mouse grab that Qt
    // holds until the release keeps the drag's points in the control.
    if ((m_nFlags & PREVIEW_DRAW_MASK) != 0 && m_bMaskEdit) {
        if (FirstFree(m_mask) < 0) return;
        m_eDrag = Drag::Mask;
    } else if ((m_nFlags & PREVIEW_DRAW_MOTION) != 0 && m_bMotionEdit) {
        if (FirstFree(m_motion) < 0) return;
        m_eDrag = Drag::Motion;
    } else {
        return;
    }
    // The start corner snaps down to the grid before the drag grows from it.
    m_start = m_current = preview::SnapDown(m_grid, p);
}

void CVideoPreviewCtrl::mouseMoveEvent(QMouseEvent* event) {
    if (m_eDrag == Drag::None) return;
    const QPoint p = preview::ClampToPicture(event->position().toPoint());
    if (m_hPlay != 0) NetCall<ORV_Net_RealPlayRefresh>(m_hPlay);
    if (m_eDrag == Drag::Mask || m_eDrag == Drag::Motion) {
        // The moving corner snaps away from the start, so the rectangle grows in the direction of
        // the drag.
        m_current = preview::SnapAway(m_grid, m_start, p);
    } else {
        // Text0, Text1 and Text2 map to indexes 0, 1 and 2.
        const int index = static_cast<int>(m_eDrag) - static_cast<int>(Drag::Text0);
        m_texts[index].pos = preview::TextPosition(p, m_grab);
        emit OsdTextMoved(index);
    }
    update();
}

void CVideoPreviewCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FinishDrag();
}

void CVideoPreviewCtrl::FinishDrag() {
    // The drag is ended before any return, so a text drag simply stops and its last position
    // stays.
    const Drag kind = m_eDrag;
    m_eDrag = Drag::None;
    if (kind != Drag::Mask && kind != Drag::Motion) return;
    update();
    const QRect rect = preview::DragRect(m_start, m_current);
    // A click, or a drag under 2 pixels in either direction, stores no area.
    if (rect.width() < 2 || rect.height() < 2) return;
    ORV_Net_Rect_t* areas = kind == Drag::Mask ? m_mask : m_motion;
    // The free slot is looked up again here, because areas may have been set or cleared since the
    // press.
    const int slot = kind == Drag::Mask ? FirstFree(m_mask) : FirstFree(m_motion);
    if (slot < 0) return;
    // Example: with slots 0 and 2 in use, the new area goes into slot 1.
    areas[slot] = preview::AreaOf(rect);
    if (kind == Drag::Mask)
        emit MaskAreaDrawn();
    else
        emit MotionAreaDrawn();
}
