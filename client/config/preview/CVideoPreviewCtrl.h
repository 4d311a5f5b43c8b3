#pragma once
// A small live picture of one channel (the device's sub stream, stretched
// over 320 x 180 pixels) with what two configuration pages edit drawn over
// it: the three OSD texts, up to four privacy-mask areas and up to 32
// motion areas, all in the picture's own 320 x 180 space, which is also the
// space of the device's blocks. Texts are dragged to new places; mask and
// motion areas are drawn with the mouse, snapped to the grid of the
// channel's video-size record (PreviewGeometry.h).
//
// Life: a child of its page, control id 559, fixed at 320 x 180. The page
// starts the stream when it loads a channel and stops it before every
// channel change, when it is hidden and before it is destroyed; the
// destructor stops it too. Without a stream, or without a picture for 2 s,
// the control shows a black field with the overlays.
//
// Threads: everything runs on the GUI thread but PreviewDrawCB, which the
// player's display thread calls after every picture (and the GUI thread
// during a refresh): it sets the picture flag of the stream's sink and
// posts one update, which the GUI thread gives the control while it lives.
// The stop runs on a device task (the window waits for no device), which
// keeps the sink until it has returned: no call comes after that, so the
// sink outlives every callback, the control need not.
#include <QFont>
#include <QWidget>
#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

#include "ORV_Net_SDK.h"
#include "PreviewGeometry.h"
#include "WinTypes.h"

class QPainter;

struct PreviewSink;

class CVideoPreviewCtrl : public QWidget {
    Q_OBJECT

public:
    // Overlay flags.
    static constexpr int PREVIEW_DRAW_OSD = 1;
    static constexpr int PREVIEW_DRAW_MASK = 4;
    static constexpr int PREVIEW_DRAW_MOTION = 8;
    static constexpr int kOsdTexts = 3;
    static constexpr int kMaskAreas = 4;
    static constexpr int kMotionAreas = 32;
    static constexpr int kCtrlId = 559;

    explicit CVideoPreviewCtrl(QWidget* pParent);
    ~CVideoPreviewCtrl() override;
    CVideoPreviewCtrl(const CVideoPreviewCtrl&) = delete;
    CVideoPreviewCtrl& operator=(const CVideoPreviewCtrl&) = delete;

    // Stops a running preview, then opens the channel's sub stream into the
    // control, stretched, without waiting for the device's answer. FALSE (no
    // message) when the stream cannot start; a start the device refuses
    // shows no picture.
    BOOL StartPreview(uint32_t dwLoginHandle, BYTE byChannel);
    void StopPreview();
    uint32_t PlayHandle() const { return m_hPlay; }
    bool HasPicture() const;

    void SetDrawFlags(int nFlags) { m_nFlags = nFlags; }
    // Texts 0 (channel name), 1 (custom text), 2 (date and time): GBK
    // bytes, at most 127; null or empty hides the text. Other indexes are
    // ignored.
    void SetOsdText(int nIndex, const char* pszText);
    void SetOsdTextPos(int nIndex, int x, int y);
    void GetOsdTextPos(int nIndex, int* x, int* y) const;
    // Where a shown text lies (empty for a hidden one or another index).
    QRect OsdTextBox(int nIndex) const;

    void SetMaskAreas(const ORV_Net_Rect_t areas[kMaskAreas]);
    void GetMaskAreas(ORV_Net_Rect_t areas[kMaskAreas]) const;
    // Zeroes area 0..3; any other index zeroes all four.
    void ClearMaskArea(int nIndex);
    void EnableMaskEdit(BOOL bEnable) { m_bMaskEdit = bEnable != FALSE; }
    void SetMotionAreas(const ORV_Net_Rect_t areas[kMotionAreas]);
    void GetMotionAreas(ORV_Net_Rect_t areas[kMotionAreas]) const;
    // Zeroes area 0..31; any other index zeroes all 32.
    void ClearMotionArea(int nIndex);
    void EnableMotionEdit(BOOL bEnable) { m_bMotionEdit = bEnable != FALSE; }

    // The grid of the record; 40 x 22 for none (not read) or one that gives
    // no usable grid.
    void SetGrid(const ORV_Net_VideoSizeCfg_t* pRecord);
    const preview::Grid& Grid() const { return m_grid; }


signals:
    // A mask or motion area was drawn and stored.
    void MaskAreaDrawn();
    void MotionAreaDrawn();
    // An OSD text moved (on every move of its drag).
    void OsdTextMoved(int nIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Text0, Text1, Text2, Mask, Motion };
    struct OsdText {
        std::string strBytes;  // GBK, as set
        QString strText;       // what is drawn
        QPoint pos;
    };

    static void PreviewDrawCB(HWND hWnd, HDC hDC, void* pUser);
    void DrawOverlays(QPainter& painter) const;
    void FillAreas(QPainter& painter, const ORV_Net_Rect_t* areas, int nCount, Drag eKind) const;
    void FrameAreas(QPainter& painter, const ORV_Net_Rect_t* areas, int nCount, Drag eKind) const;
    QSize TextExtent(const QString& strText) const;
    void FinishDrag();

    // GUI thread only.
    int m_nFlags = 0;
    bool m_bMotionEdit = false;
    bool m_bMaskEdit = false;
    preview::Grid m_grid;
    ORV_Net_Rect_t m_motion[kMotionAreas] = {};
    ORV_Net_Rect_t m_mask[kMaskAreas] = {};
    OsdText m_texts[kOsdTexts];
    Drag m_eDrag = Drag::None;
    QPoint m_grab;      // press point minus the grabbed text's position
    QPoint m_start;     // corners of a rectangle's drag
    QPoint m_current;
    uint32_t m_hPlay = 0;  // the preview stream, 0 when none
    QFont m_font;          // the overlay font

    // What the draw callback of the stream reaches (null without a stream).
    std::shared_ptr<PreviewSink> m_sink;
};
