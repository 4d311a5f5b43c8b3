#pragma once
// The local record search dialog (template 557): lists the recordings
// ("*.H264", any case) of the live-recording or the download folder, and
// the downloads left incomplete ("*.H264.part") marked as such,
// filtered by the device names their file names carry (the text before the
// first "_CHAN"), and hands the chosen file to the local playback bar
// (UM_LOCAL_PLAY_FILE), which plays it in its selected pane.
//
// File names are kept as the bytes the folder holds, so that a name in
// another encoding than UTF-8 still reaches the library unchanged; they are
// decoded only for display. Device names are compared as bytes, case
// included.
//
// Life: made by the local playback bar on first use, modeless; closing only
// hides it (the list and filters keep their contents); destroyed with the
// bar. Registry slot 11. GUI thread only.
#include <QByteArray>
#include <QString>
#include <vector>

#include "CLangDialog.h"

class CCheckComboBox;
class QComboBox;
class QPushButton;
class QTreeWidget;

class CLocalRecSearchDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 557;

    enum : int {
        IDC_PLAY = 210,
        IDC_FILE_LIST = 214,
        IDC_QUERY = 254,
        IDC_FOLDER_LABEL = 264,
        IDC_DEVICE_LABEL = 265,
        IDC_GROUP = 432,
        IDC_FOLDER = 1353,
        IDC_DEVICE_FILTER = 1354,
    };
    // Item data of the file list's rows: the full path's bytes.
    static constexpr int kPathRole = Qt::UserRole;
    // Item data of a device filter item: the name's bytes (the "all" item
    // has none; its item data is -1).
    static constexpr int kNameRole = Qt::UserRole + 1;

    // A recording of a folder.
    struct FoundFile {
        QByteArray name;  // file name bytes
        QByteArray path;  // full path bytes
        uint64_t qwSize = 0;
        bool bIncomplete = false;  // a download cut short, under its part name
    };

    // Made and initialised at once, hidden.
    explicit CLocalRecSearchDlg(QWidget* pParent);
    ~CLocalRecSearchDlg() override;

    BOOL OnInitDialog() override;

    // Both name lists rebuilt from the two folders, then the filter refilled.
    void CollectDeviceNames();
    // The filter filled from the chosen folder's names, all checked.
    void FillDeviceFilter();
    void UpdateDeviceSummary();
    // The chosen folder's recordings of the checked devices into the list.
    void SearchFiles();
    // The selected row's file to the local playback bar, then hidden.
    void PlaySelected();

    const std::vector<QByteArray>& RecordingNames() const { return m_recordNames; }
    const std::vector<QByteArray>& DownloadNames() const { return m_downloadNames; }

    // The recordings of a folder (path bytes, with or without its final
    // "/"): regular files (links followed) whose names end in ".H264" in
    // any case, or in ".H264.part" (incomplete), by name. None for a
    // missing folder.
    static std::vector<FoundFile> WalkFolder(const QByteArray& folder);
    // The bytes before the first "_CHAN"; empty without one.
    static QByteArray DeviceNameOf(const QByteArray& fileName);

protected:
    void OnOK() override;
    void OnCancel() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Index 0: the live-recording folder; any other the download folder.
    QByteArray ChosenFolder() const;

    QPushButton* m_btnPlay = nullptr;
    QTreeWidget* m_pList = nullptr;
    QComboBox* m_pFolder = nullptr;
    CCheckComboBox* m_pFilter = nullptr;
    std::vector<QByteArray> m_recordNames;
    std::vector<QByteArray> m_downloadNames;
};
