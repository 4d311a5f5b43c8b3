#pragma once
// The record search panel of remote playback (template 204): until the
// viewing windows are built, a framed panel without a tree. The operations
// the shell calls are virtual, so that tests put probes in their place.
#include "CChildPanel.h"

class CRecSearchPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 204;

    explicit CRecSearchPanel(QWidget* pParent);
    ~CRecSearchPanel() override = default;

    virtual void RebuildTree();
    virtual void SelectPlayingChannel(int iDevIndex, int iChannel);
    virtual BOOL SetDeviceName(int iDevIndex, const char* name);
    virtual BOOL SetChannelName(int iDevIndex, int iChannel, const char* name);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The download dialog (window-registry slot 10), when there is one, stops
// the downloads of the device.
void StopDeviceDownloads(int iDevIndex);
