#pragma once
// Remote access (template 504): whether the device registers with the
// peer-to-peer remote monitoring service and under which UID (the
// remote-access block), and the port of its HTTP server (the HTTP-port
// block). Set writes both, remote access first. The dynamic-DNS group of
// the original template was never shown and is not built.
#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CNumEdit;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CRemoteAccessPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CRemoteAccessPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 504;

    Action OnSet();
    void OnUidEnable();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    CBlockImage m_access{22};
    CBlockImage m_httpPort{4};
    CBlockBinding* m_pAccessFields = nullptr;
    CBlockBinding* m_pPortFields = nullptr;

    QCheckBox* m_pEnable = nullptr;  // 1054
    QLineEdit* m_pUid = nullptr;     // 541
    CNumEdit* m_pPort = nullptr;     // 542
    QPushButton* m_pSet = nullptr;   // 3
};
