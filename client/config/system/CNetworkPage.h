#pragma once
// Network (template 344): automatic or fixed address, mask, gateway,
// automatic or fixed DNS servers and the service port; the MAC address is
// shown. Set reads the block afresh and replaces only the page's fields, so
// the rest goes back as the device has it now; a change that cuts the
// client's connection (addressing mode, fixed address, port) is asked first,
// and a No shows the device's values again.
#include <array>

#include "CBlockImage.h"
#include "CRemoteConfigPage.h"

class CIPAddressCtrl;
class CNumEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class CNetworkPage : public CRemoteConfigPage {
    Q_OBJECT

public:
    CNetworkPage(BYTE byDevIndex, QWidget* pParent);

    static constexpr UINT IDD = 344;

    Action OnSet();
    void OnDhcpAuto();
    void OnDhcpFixed();
    void OnDnsAuto();
    void OnDnsFixed();

protected:
    void InitPage() override;
    Flow<> Load() override;

private:
    // The block as loaded (the page's fields) and as read again by Set.
    CBlockImage m_network{595};
    // The five address fields in block order, and whether the user typed
    // into each since the load.
    std::array<CIPAddressCtrl*, 5> m_addresses{};
    std::array<bool, 5> m_edited{};

    QLabel* m_pMac = nullptr;            // 1020
    CNumEdit* m_pPort = nullptr;         // 205
    QRadioButton* m_pDhcpAuto = nullptr;   // 1013
    QRadioButton* m_pDhcpFixed = nullptr;  // 1014
    QRadioButton* m_pDnsAuto = nullptr;    // 1015
    QRadioButton* m_pDnsFixed = nullptr;   // 1016
    QPushButton* m_pRefresh = nullptr;   // 1019
    QPushButton* m_pSet = nullptr;       // 3
};
