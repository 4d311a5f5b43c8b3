#pragma once
// The record download dialog (template 217, window-registry slot 10):
// until the viewing windows are built, a dialog without downloads. The
// operations the shell calls are virtual, so that tests put probes in
// their place.
#include "CLangDialog.h"

class CRecDownloadDlg : public CLangDialog {
    Q_OBJECT

public:
    static constexpr UINT IDD = 217;

    explicit CRecDownloadDlg(QWidget* pParent);
    ~CRecDownloadDlg() override = default;

    virtual bool IsAnyDownloadActive();
    virtual bool IsDeviceDownloading(int iDevIndex);
    virtual void StopDeviceDownloads(int iDevIndex);
};
