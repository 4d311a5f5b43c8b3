#pragma once
// The record download dialog (template 217, window-registry slot 10): the
// one modeless window that starts, lists, follows and stops downloads of
// device record files into the download folder, one row per file. The
// network library transfers on its own threads; the dialog polls progress
// once a second (also while hidden) and stops each download as soon as it
// has ended (a finished task is freed only by its stop), its row saying
// why when it failed; a download whose handle the library forgot (it ended
// the download with its session) ends its row too, never left running. A
// start whose file a running row writes is refused: the two would race for
// the file's name. A download is written under its part name (PartPath)
// and takes its final name only when it is whole: one cut short (stopped,
// its device lost, the client ended) keeps the part name, and its row says
// it is incomplete.
// The caller learns why a start was refused, to tell the user.
//
// Life: made on first use (Ensure) with the main panel as parent, hidden by
// its close box, destroyed with the record search panel; its destruction
// stops every running download. GUI thread only: the device-event
// dispatcher's StopDeviceDownloads runs there too.
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "CLangDialog.h"
#include "ORV_Net_SDK.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CRecDownloadDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 217;

    enum : int {
        IDC_LIST = 214,
        IDC_STOP = 218,
        IDC_NOTE = 263,
        IDC_CLEAR = 1352,
    };

    explicit CRecDownloadDlg(QWidget* pParent);
    ~CRecDownloadDlg() override;

    // The dialog of registry slot 10, made and initialised (hidden) with
    // the main panel (slot 1) as parent when there is none.
    static CRecDownloadDlg* Ensure();
    // Destroys the dialog Ensure made, if it still lives (its end stops its
    // downloads); a dialog someone else put in slot 10 is theirs.
    static void DestroyMade();

    BOOL OnInitDialog() override;

    // True when a row was added; otherwise pWhy (when given) receives the
    // reason in the user's language.
    bool StartDownload(int iDevIndex, const ORV_Net_RecFile_t* pRecord, QString* pWhy = nullptr);
    virtual bool IsAnyDownloadActive();
    virtual bool IsDeviceDownloading(int iDevIndex);
    virtual void StopDeviceDownloads(int iDevIndex);

    void OnTimer();
    void OnStopSelected();
    void OnClearHistory();

    // The file name of a download: "<device>_CHANnn_TIME<start><end>.H264"
    // in the download folder.
    static QString DownloadPath(int iDevIndex, const ORV_Net_RecFile_t& rec);
    // The name a download is written under until it is whole: "<path>.part".
    static QString PartPath(const QString& strPath);

    // The running download of row nRow of the list; 0 when it has none.
    ORV_Net_DownloadHandle_t RowDownload(int nRow) const;
    QTreeWidget* GetList() const { return m_pList; }
    QPushButton* GetStopButton() const { return m_pStop; }
    QPushButton* GetClearButton() const { return m_pClear; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A click on the list where no row is clears the selection, so that the
    // stop button has nothing to act on.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One download; a row whose entry is gone (its device's downloads were
    // stopped) has none.
    struct Entry {
        int iDevIndex = 0;
        ORV_Net_RecFile_t record{};
        QString strPath;
        ORV_Net_DownloadHandle_t hDownload = 0;  // 0: ended, failed or stopped
        bool bStarting = false;                  // the device's answer to the start is due
    };

    Entry* EntryOf(const QTreeWidgetItem* item) const;
    // The row of the entry in slot k; null when it has gone.
    QTreeWidgetItem* RowOf(int k) const;
    // The start's answer, from its device task, for the entry in slot k.
    void OnStarted(int k, const Entry* pEntry, uint32_t hDownload, uint32_t dwError);
    // The row's download has ended: its task is freed and the row shows
    // the outcome (strDetail as the outcome's tooltip).
    void EndRow(QTreeWidgetItem* item, Entry& entry, const QString& strOutcome, const QString& strDetail = QString());
    // The row of a download that did not end whole names the part file it
    // left, as incomplete (nothing when it left none).
    static void ShowIncomplete(QTreeWidgetItem* item, const Entry& entry);
    // The outcome column as wide as its texts, the path in what is left.
    void FitOutcomeColumn();
    // A whole download's files renamed from their part names to their
    // final ones; false with the system's reason when one could not be.
    static bool TakeFinalNames(const Entry& entry, QString* pWhy);
    // The outcome of a download that got no data or could not write its
    // file (state 3): a disk too full for the recording is named, with
    // the figures in *pDetail.
    static QString NotWrittenText(const Entry& entry, QString* pDetail);
    void SetOutcome(QTreeWidgetItem* item, UINT nText);
    void OnListClick();
    void StopAll();

    // Owned by Qt parentage.
    QTreeWidget* m_pList;
    QPushButton* m_pStop;
    QPushButton* m_pClear;
    QLabel* m_pNote;
    // Entries by the row's item data (an index here); null when removed.
    std::vector<std::unique_ptr<Entry>> m_entries;
    QTimer m_timer;  // timer 1: progress
};
