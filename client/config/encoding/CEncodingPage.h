#pragma once
// The encoding pages of one channel's stream: resolution, picture quality,
// rate control, frame rate and bit-rate cap of each of the stream's
// configurations (three for the main stream, one for the sub stream), read
// and written with the encoding exports, and copied to other channels.
//
// A quality other than custom is a preset: rate control, frame rate and
// cap come from the channel's reference-quality table and are locked. The
// tables are kept per channel while the page shows and read again after it
// was hidden. Resolutions a device of an unknown class offers none of:
// such a page sends nothing.
#include <vector>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CCheckComboBox;
class CNumEdit;
class QComboBox;
class QPushButton;

class CEncodingPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    void OnChannelChanged();
    void OnQualityChanged(int nConfig);
    Action OnSet();
    void OnHidden() override;

protected:
    // byStream: 1 main (three configurations), 2 sub (one); the channel
    // label's id differs between the two templates.
    CEncodingPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent, uint8_t byStream, int nConfigs,
                  int nChannelLabelId);

    // One configuration's group: its title, and the ids of its resolution,
    // quality, rate-control and frame-rate combos and bit-rate edit, each
    // with its label.
    struct ConfigIds {
        int nGroup;
        const char* pszTitle;
        int ctrls[5];
        int labels[5];
    };
    void AddConfig(const ConfigIds& ids, int x, int y);
    // The resolutions the page offers (item data = resolution code).
    virtual void FillResolutions(QComboBox* pCombo) = 0;

    void InitPage() override;
    Flow<> Load() override;

private:
    struct Config {
        QComboBox* pResolution;
        QComboBox* pQuality;
        QComboBox* pRateCtrl;
        QComboBox* pFrameRate;
        CNumEdit* pBitRate;
        std::vector<int> lockIds;  // the three locked controls and their labels
    };
    void EnableConfig(const Config& config, bool bEnable);
    bool OffersResolutions() const;
    CBlockImage* RefTable();

    const uint8_t m_byStream;
    const int m_nConfigs;
    int m_nChannel = 0;
    // The current channel's records as loaded (32 bytes each), and the
    // reference-quality tables of every channel (loaded = read for this
    // stream while the page shows).
    CBlockImage m_records;
    std::vector<CBlockImage> m_refTables;
    CBlockBinding* m_pFields = nullptr;

    std::vector<Config> m_configs;
    QComboBox* m_pChannel = nullptr;       // 471
    CCheckComboBox* m_pCopyTo = nullptr;   // 373
    QPushButton* m_pSet = nullptr;         // 574
};
