#pragma once
// E-mail (template 506): the SMTP server and port, SSL, the sending account
// and its password, and up to three recipients, each behind a check box (an
// unchecked one goes out empty). The 96 bytes the page does not show go
// back as loaded. The password lives only in its masked edit: the page's
// copy of the block is wiped of it as soon as it is shown and after every
// send. The Test button and status line of the original template were never
// shown and are not built.
#include <array>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CBlockBinding;
class CNumEdit;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CEmailPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CEmailPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 506;

    Action OnSet();
    void OnReceiverEnable();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    CBlockImage m_email{453};
    CBlockBinding* m_pFields = nullptr;

    QLineEdit* m_pServer = nullptr;    // 374
    CNumEdit* m_pPort = nullptr;       // 376
    QCheckBox* m_pSsl = nullptr;       // 1360
    QLineEdit* m_pAccount = nullptr;   // 368
    QLineEdit* m_pPassword = nullptr;  // 371
    // Recipients: check boxes 1065..1067, edits 369, 370, 372, and whether
    // each was checked when loaded.
    std::array<QCheckBox*, 3> m_receiverOn{};
    std::array<QLineEdit*, 3> m_receivers{};
    std::array<bool, 3> m_loadedOn{};
    QPushButton* m_pSet = nullptr;     // 3
};
