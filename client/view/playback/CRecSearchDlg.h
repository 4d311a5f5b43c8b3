#pragma once
// The remote record search dialog (template 216): the record files one
// logged-in device holds for a choice of channels, lock state, record types
// and a period, listed with check boxes; the checked ones become downloads
// in the download dialog (registry slot 10) and the dialog ends with 215.
// It searches once while it opens.
//
// Each row keeps its 34-byte record by value (item data). The search
// condition lists at most 16 channels: more checked channels make one
// search per 16, in item order, whose rows follow one another. Searches
// that fail leave the rows of the others and are said after the round in
// one box, each reason once.
//
// Life: one DoModal, on the GUI thread. A query runs as a device task
// (CDeviceTask): the dialog takes no input until the device has answered,
// and a dialog closed meanwhile (or the program's end) takes no result.
#include <QByteArray>
#include <array>
#include <vector>

#include "CLangDialog.h"
#include "ClientSystemTime.h"
#include "ORV_Net_SDK.h"

class CAutoWidthComboBox;
class CCheckComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

class CRecSearchDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 216;

    enum : int {
        IDC_RESULTS = 214,
        IDC_DOWNLOAD = 215,
        IDC_QUERY = 254,
        IDC_END_DATE = 330,
        IDC_END_TIME = 331,
        IDC_START_DATE = 337,
        IDC_START_TIME = 338,
        IDC_CHANNELS = 471,
        IDC_LOCK = 1352,
        IDC_TYPES = 1353,
    };
    static constexpr int kMaxConditionChannels = 16;

    explicit CRecSearchDlg(QWidget* pParent);
    ~CRecSearchDlg() override = default;

    void SetSearchContext(int iDevIndex, int iChannel, const SYSTEMTIME* pStart);
    BOOL OnInitDialog() override;

    void SearchRecords();
    // What the searches of one query found, and the errors of those that
    // failed, in the order met.
    struct QueryResult {
        std::vector<ORV_Net_RecFile_t> rows;
        std::vector<uint32_t> errors;
    };
    void OnDownload();
    void UpdateChannelSummary();
    void UpdateTypeSummary();
    void OnLockFilterChanged();

    // The conditions the filters give now (one per 16 checked channels);
    // none without a lock choice.
    std::vector<ORV_Net_RecSearchCond_t> Conditions() const;
    // A row's record.
    static ORV_Net_RecFile_t RowRecord(const QByteArray& bytes);

    QTreeWidget* GetResults() const { return m_pResults; }
    CCheckComboBox* GetChannels() const { return m_pChannels; }
    CCheckComboBox* GetTypes() const { return m_pTypes; }
    CAutoWidthComboBox* GetLock() const { return m_pLock; }
    QDateEdit* GetStartDate() const { return m_pStartDate; }
    QTimeEdit* GetStartTime() const { return m_pStartTime; }
    QDateEdit* GetEndDate() const { return m_pEndDate; }
    QTimeEdit* GetEndTime() const { return m_pEndTime; }
    QPushButton* GetDownloadButton() const { return m_pDownload; }

private:
    void BuildLayout();
    // The filters in their group: the lists in one row and the times in
    // the next, or, for a screen too narrow for that, the lists two a row
    // and each time in a row of its own.
    void ArrangeFilters(bool bNarrow);
    void FillFilters();
    void AddRow(const ORV_Net_RecFile_t& rec);
    void ShowFound(const QueryResult& found);

    // Owned by Qt parentage.
    QDateEdit* m_pEndDate;
    QTimeEdit* m_pEndTime;
    QDateEdit* m_pStartDate;
    QTimeEdit* m_pStartTime;
    CCheckComboBox* m_pTypes;
    CAutoWidthComboBox* m_pLock;
    CCheckComboBox* m_pChannels;
    QPushButton* m_pDownload;
    QPushButton* m_pQuery;
    QTreeWidget* m_pResults;
    QGroupBox* m_pFilters = nullptr;
    // Labels of the channels, file type, record type, start and end.
    std::array<QLabel*, 5> m_labels{};
    // Set by the caller before DoModal.
    int m_iDevIndex = 0;
    int m_iChannel = 0;
    bool m_bHasStart = false;
    SYSTEMTIME m_stStart;
    // A query waits for the device (events run meanwhile).
    bool m_bSearching = false;  // a query runs on a device task
};
