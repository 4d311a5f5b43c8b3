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
// the file's name. The library writes a download under one temporary name
// beside its file and gives it the final name when it is whole; what one
// cut short (stopped, failed, its device lost, the client ended) leaves
// goes to a part name of its own (PartPath), which no other row names and
// no later download replaces, and its row names that file as incomplete.
// The caller learns why a start was refused, to tell the user.
//
// Life: made on first use (Ensure) with the main panel as parent, hidden by
// its close box, destroyed with the record search panel; its destruction
// stops every running download. GUI thread only: the device-event
// dispatcher's StopDeviceDownloads runs there too.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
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
    // The n-th part name (n >= 1) of a download into strPath that did not
    // end whole: "<path>.part", then "<stem>-<n><.ext>.part" ("<name>.H264.part"
    // either way: the local search lists it as incomplete).
    static QString PartPath(const QString& strPath, int n = 1);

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
    // Which file a name leads to (device and inode): the same file stays
    // the same across renames; another put in its place is another.
    struct FileId {
        uint64_t dev = 0;
        uint64_t ino = 0;
        bool operator==(const FileId&) const = default;
    };
    // The files at strPath and at its numbered names, in order, up to the
    // first that is missing.
    static std::vector<FileId> FilesAt(const QString& strPath);

    // One download; a row whose entry is gone (its device's downloads were
    // stopped) has none.
    struct Entry {
        int iDevIndex = 0;
        ORV_Net_RecFile_t record{};
        QString strPath;
        ORV_Net_DownloadHandle_t hDownload = 0;  // 0: ended, failed or stopped
        // The files at strPath and its numbered ones when the download
        // started: an earlier download's, never this one's to move.
        std::vector<FileId> earlier;
        bool bStarting = false;  // the device's answer to the start is due
    };

    Entry* EntryOf(const QTreeWidgetItem* item) const;
    // The row of the entry in slot k; null when it has gone.
    QTreeWidgetItem* RowOf(int k) const;
    // The start's answer, from its device task, for the entry in slot k.
    void OnStarted(int k, const Entry* pEntry, uint32_t hDownload, uint32_t dwError);
    // The row's download has ended: its task is freed and the row shows
    // the outcome (strDetail as the outcome's tooltip); what one that was
    // not whole left is kept as incomplete.
    void EndRow(QTreeWidgetItem* item, Entry& entry, const QString& strOutcome, const QString& strDetail = QString(),
                bool bWhole = false);
    // What a download that did not end whole left at its names (the
    // library keeps it there when nothing else was) goes to a part name no
    // other row holds, and its row names that file as incomplete (nothing
    // when it left none). Disk work only, on any thread: taken holds the
    // part names rows name; the result says the file to show as incomplete
    // and the part name it went to (both empty: the download left nothing).
    struct Leftover {
        QString strPath;
        std::vector<FileId> earlier;
        QStringList taken;
    };
    struct Kept {
        QString strShown;
        QString strPart;
    };
    static Kept KeepIncomplete(const Leftover& left);
    // The row's download stopped on a device task (it frees the handle
    // whatever the device says), then what it left kept as above; the row
    // says so when it is still there (and the stop's outcome when
    // bSayOutcome).
    void StopAndKeep(QTreeWidgetItem* item, Entry& entry, bool bSayOutcome);
    // The outcome column as wide as its texts, the path in what is left.
    void FitOutcomeColumn();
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
