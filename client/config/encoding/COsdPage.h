#pragma once
// OSD and privacy masks (template 542), per channel: what the device writes
// over the picture (channel name, custom text, date and time, each on or
// off and placed by dragging it on a live preview; date and time formats,
// weekday, font outline, picture and its transparency: the OSD block), up
// to four privacy-mask areas drawn on the same preview with their mask
// type (the privacy block), and the channel's name. The channel's
// video-size record sets the grid the masks snap to.
//
// A load reads privacy (then the grid and the preview), the name and the
// OSD block, going on after a failure; Set needs all three loaded. It
// writes the privacy block and the name to the channel, reads the OSD
// block again so that what the page does not edit goes back as the device
// holds it, and writes that to the channel and every channel checked in
// the copy-to list. The preview runs while the page shows and stops before
// every channel change.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"
#include "preview/CVideoSizeCache.h"

class CBlockBinding;
class CCheckComboBox;
class CVideoPreviewCtrl;
class QCheckBox;
class QComboBox;
class QDateTime;
class QLineEdit;
class QPushButton;

class COsdPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    COsdPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 542;

    void OnChannelChanged();
    Action OnSet();
    void OnHidden() override;
    void Shutdown() override;

    CVideoPreviewCtrl* Preview() const { return m_pPreview; }
    // The date-and-time sample of the formats (combo values) at that time.
    static QString DateTimeSample(const QDateTime& when, int64_t nDateFormat, int64_t nTimeFormat, bool bWeekday);

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    Flow<> LoadPrivacy();
    Flow<> LoadName();
    Flow<> LoadOsd();
    void ApplyPrivacyState();
    void UpdateNameText();
    void UpdateCustomText();
    void UpdateTimeText();
    void UpdateSummary();
    Flow<bool> SendName();

    int m_nChannel = 0;
    CBlockImage m_privacy{69};
    CBlockImage m_name{32};
    CBlockImage m_osd{98};
    CVideoSizeCache m_sizes;
    CBlockBinding* m_pPrivacyFields = nullptr;
    CBlockBinding* m_pNameFields = nullptr;
    CBlockBinding* m_pOsdFields = nullptr;

    QComboBox* m_pChannel = nullptr;       // 471
    CCheckComboBox* m_pCopyTo = nullptr;   // 373
    CVideoPreviewCtrl* m_pPreview = nullptr;  // 559
    QCheckBox* m_pPrivacy = nullptr;       // 252
    QComboBox* m_pMaskType = nullptr;      // 557
    QPushButton* m_pClear = nullptr;       // 291
    QCheckBox* m_pShowName = nullptr;      // 253
    QLineEdit* m_pName = nullptr;          // 1067
    QCheckBox* m_pShowText = nullptr;      // 254
    QLineEdit* m_pText = nullptr;          // 1068
    QCheckBox* m_pShowTime = nullptr;      // 255
    QComboBox* m_pDateFormat = nullptr;    // 558
    QComboBox* m_pTimeFormat = nullptr;    // 560
    QComboBox* m_pWeekday = nullptr;       // 561
    QComboBox* m_pOutline = nullptr;       // 562
    QCheckBox* m_pShowPicture = nullptr;   // 256
    QComboBox* m_pTransparency = nullptr;  // 563
    QPushButton* m_pSet = nullptr;         // 3
};
