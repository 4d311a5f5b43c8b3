#pragma once
// Video inputs (template 548), per channel, three alarm blocks in one go:
// motion detection (sensitivity, up to 32 areas drawn on a live preview of
// the channel, a week of five shown rows, linkage), occlusion and video
// loss (each with its linkage). The channel's video-size record sets the
// grid the areas snap to.
//
// A load reads motion, occlusion, then video loss and stops at the first
// failure; Set needs all three loaded. Set checks the motion schedule and
// that motion detection has an area, then writes the three blocks to the
// channel and every channel checked in the copy-to list; each target's
// record and snapshot linkage holds only its own entry. Channels from 16
// on have no own entry in those arrays: their boxes are disabled.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"
#include "preview/CVideoSizeCache.h"

class CBlockBinding;
class CCheckComboBox;
class CVideoPreviewCtrl;
class CWeekScheduleEditor;
class QCheckBox;
class QComboBox;
class QPushButton;

class CVideoInPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CVideoInPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 548;

    void OnChannelChanged();
    Action OnSet();
    void OnHidden() override;
    void Shutdown() override;

    CVideoPreviewCtrl* Preview() const { return m_pPreview; }
    CWeekScheduleEditor* Editor() const { return m_pEditor; }

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    // A block's own-channel linkage boxes (record, snapshot) and where its
    // arrays lie.
    struct OwnLinkage {
        QCheckBox* pRecord;
        QCheckBox* pSnapshot;
        size_t nRecord;
        size_t nSnapshot;
    };
    Flow<bool> LoadAlarm(CBlockImage& block, CBlockBinding& fields, ORV_Net_DevConfigCmd_e cmd, const OwnLinkage* own);
    void ShowOwn(const CBlockImage& block, const OwnLinkage& own);
    void StoreOwn(CBlockImage& block, const OwnLinkage& own, int nTarget) const;
    void ApplyMotionState();
    void ApplyOcclusionState();
    void ApplyLossState();
    void UpdateSoundModes();
    void UpdateSummaries();
    bool HasMotionArea() const;
    Flow<bool> WriteTo(int nChannel);

    int m_nChannel = 0;
    CBlockImage m_motion{1012};
    CBlockImage m_occlusion{500};
    CBlockImage m_loss{464};
    CVideoSizeCache m_sizes;
    CBlockBinding* m_pMotionFields = nullptr;
    CBlockBinding* m_pOcclusionFields = nullptr;
    CBlockBinding* m_pLossFields = nullptr;
    CWeekScheduleEditor* m_pEditor = nullptr;
    OwnLinkage m_motionOwn{};
    OwnLinkage m_occlusionOwn{};

    QComboBox* m_pChannel = nullptr;          // 471
    CCheckComboBox* m_pCopyTo = nullptr;      // 1211
    CVideoPreviewCtrl* m_pPreview = nullptr;  // 559
    QCheckBox* m_pMotion = nullptr;           // 1327
    QCheckBox* m_pMotionSound = nullptr;      // 1275
    QComboBox* m_pMotionSoundMode = nullptr;  // 1201
    CCheckComboBox* m_pMotionOutputs = nullptr;  // 1200
    QCheckBox* m_pOcclusion = nullptr;        // 253
    QCheckBox* m_pOcclusionSound = nullptr;   // 1070
    QComboBox* m_pOcclusionSoundMode = nullptr;  // 1203
    CCheckComboBox* m_pOcclusionOutputs = nullptr;  // 1202
    QCheckBox* m_pLoss = nullptr;             // 254
    QCheckBox* m_pLossSound = nullptr;        // 1075
    QComboBox* m_pLossSoundMode = nullptr;    // 1210
    CCheckComboBox* m_pLossOutputs = nullptr; // 1209
    QPushButton* m_pSet = nullptr;            // 3
};
