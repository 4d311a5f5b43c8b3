#pragma once
// The device log dialog (template 215): searches the log of one logged-in
// device by time range and type, lists the entries with check boxes,
// deletes checked entries (at most 256 at a time) or clears the whole log
// (administrators only), and exports checked entries to a workbook (.xls)
// through CSpreadSheet.
//
// Each row keeps its entry's time record (milliseconds included) as item
// data: a delete sends those, never a time parsed back from the text.
// Entry texts are GBK within their fields (user 32, address 32, text 256
// bytes; a device may fill a field without a terminator).
//
// A screen too small for the template makes the list smaller; the search
// button then may go below the type list.
//
// Life: made on the opener's stack, m_iDevIndex set, run modally. GUI
// thread only. Searches, deletes and clears run as device tasks: the
// dialog takes no input until the device has answered, and a dialog
// closed meanwhile takes no result.
#include <QString>
#include <functional>
#include <vector>

#include "CLangDialog.h"
#include "ORV_Net_SDK.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

struct NetOutcome;

class CLogSearchDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 215;

    enum : int {
        IDC_LIST = 214,
        IDC_CHECK_ALL = 252,
        IDC_SEARCH = 254,
        IDC_TYPE_LABEL = 262,
        IDC_START_LABEL = 263,
        IDC_CLEAR = 291,
        IDC_TYPE = 326,
        IDC_END_DATE = 330,
        IDC_END_TIME = 331,
        IDC_EXPORT = 334,
        IDC_START_DATE = 337,
        IDC_START_TIME = 338,
        IDC_GROUP = 339,
        IDC_END_LABEL = 427,
        IDC_DELETE = 1013,
    };
    // Entries one delete sends at most (the request's 4,096-byte limit).
    static constexpr int kMaxDelete = 256;
    static constexpr const char* kSheetName = "QVMX_LogList";
    // Item data of a row: the entry's 12-byte time record.
    static constexpr int kTimeRole = Qt::UserRole;

    explicit CLogSearchDlg(QWidget* pParent);
    ~CLogSearchDlg() override;

    BOOL OnInitDialog() override;

    void OnSearch();
    void OnCheckAll();
    void OnDelete();
    void OnClear();
    void OnExport();

    // The condition of the pickers and the type (false: no type chosen).
    bool BuildCondition(ORV_Net_LogSearchCond_t& cond) const;
    // The six column texts of an entry.
    static std::vector<QString> EntryTexts(const QVMX_Log_t& entry);
    // The export's file name: trimmed, ".xls" appended unless it ends so
    // (in any case).
    static QString ExportPath(const QString& strChosen);

    int m_iDevIndex = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QSize DesignedSize();
    // The template's places, with the list smaller than designed when the
    // dialog is (a small screen, a large scale factor).
    void PlaceControls();
    // The columns' widths for their headings and texts.
    void SizeColumns();
    void AddRow(const QVMX_Log_t& entry);
    std::vector<QTreeWidgetItem*> CheckedRows() const;
    // A delete or clear on a device task (the dialog held meanwhile); the
    // search again when the device took it, else the error box.
    void Command(std::function<NetOutcome()> call);
    // Header and the checked rows into the workbook; a failure shows the
    // writer's error.
    void WriteWorkbook(const QString& strPath, const std::vector<QTreeWidgetItem*>& rows);

    QDateEdit* m_pStartDate = nullptr;
    QTimeEdit* m_pStartTime = nullptr;
    QDateEdit* m_pEndDate = nullptr;
    QTimeEdit* m_pEndTime = nullptr;
    QComboBox* m_pType = nullptr;
    QTreeWidget* m_pList = nullptr;
    // A search runs on a device task.
    bool m_bSearching = false;
    QCheckBox* m_pCheckAll = nullptr;
    QGroupBox* m_pGroup = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnClear = nullptr;
};
