// The harness's discovery responder announces its simulators to the
// discovery library, as the add-device dialog will see them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "CByteWriter.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "ORV_Search_SDK.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

using DiscoveryTest = CClientTest;

// Collects the discovery library's online DVR records into a map keyed by serial number. The test
// around it starts two simulators and the harness's discovery responder, then searches until both
// records are listed. It checks each record's name, MAC and port against its simulator. It then
// compares the first record's announced firmware with a package written to the config directory.
// The serial is measured with strnlen bounded by the field size, so a field without a terminator
// is not read past its end. A later record with the same serial replaces the earlier one.
std::map<std::string, QS_DevStatus_t> Recorders() {
    std::map<std::string, QS_DevStatus_t> found;
    QS_FindHandle_t find = QS_FindDevStatus(QS_TYPE_DVR);
    QS_DevStatus_t record{};
    while (QS_FindDevStatusNext(find, &record)) {
        const char* serial = record.unTypePart.stDvr.szSerialNo;
        if (record.bOnline) found[std::string(serial, strnlen(serial, sizeof(record.unTypePart.stDvr.szSerialNo)))] = record;
    }
    QS_FindDevStatusClose(find);
    return found;
}

TEST_F(DiscoveryTest, SimulatorsAreFoundWithTheirIdentities) {
    CSimDevice& first = AddSimulator();
    CSimDevice& second = AddSimulator();
    StartDiscovery();
    ASSERT_TRUE(QS_InitProtocol());
    std::map<std::string, QS_DevStatus_t> found;
    // A search every 200 ms until both answered, 10 s at most.
    for (int i = 0; i < 50 && found.size() < 2; ++i) {
        // Each round sends a fresh search and then polls the collected records for up to 200 ms,
        // so a lost answer is asked for again.
        QS_DevSearch(false, 0);
        WaitFor([&found] {
            found = Recorders();
            return found.size() == 2;
        }, 200);
    }
    ASSERT_EQ(found.size(), 2u);
    for (CSimDevice* sim : {&first, &second}) {
        ASSERT_EQ(found.count(sim->Serial()), 1u) << sim->Serial();
        const QS_DevStatus_t& record = found[sim->Serial()];
        EXPECT_EQ(std::string(record.unTypePart.stDvr.szDevName), sim->Name());
        EXPECT_EQ(std::string(record.szMac), sim->Mac());
        uint16_t port = record.wPort;
        EXPECT_EQ(port, sim->Port());
    }
    // The version a record announces against the local package.
    std::vector<uint8_t> package;
    CByteWriter w(package);
    // The package is 24 bytes: a 32-bit 20, eight zero bytes, the firmware word at offset 12, then
    // eight more zero bytes.
    w.U32(20);
    w.Zeros(8);
    w.U32(first.Firmware());
    w.Zeros(8);
    WriteFile(ConfigDir() + "/upgrade.img", QByteArray(reinterpret_cast<const char*>(package.data()), 24));
    // The package carries the first simulator's own firmware, so the comparison against its record
    // is expected to give 0.
    EXPECT_EQ(CClientData::GetInstance()->CompareRecordVersion(&found[first.Serial()]), 0);
    QS_FreeProtocol();
}

}  // namespace
