// Every datagram a device (or anyone on the LAN) can send goes through the
// device table's parser; the table keeps state across inputs so that
// updates, ageing and eviction at the cap are reached too.
//
// The first input byte steers: bit 0 set makes the flags and the stated
// length agree with the datagram, bit 1 makes the checksum right, so that
// the reply handlers behind them are reached without guessing a CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CCrc16.h"
#include "CDevStatusTable.h"
#include "CPacketHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CDevStatusTable table(8);
    static unsigned calls = 0;
    if (size == 0) return 0;
    const bool fixHead = (data[0] & 1) != 0;
    const bool fixCrc = (data[0] & 2) != 0;
    std::vector<uint8_t> datagram(data + 1, data + size);
    size_t payload = datagram.size() >= CPacketHead::kSize ? datagram.size() - CPacketHead::kSize : 0;
    if (fixHead && datagram.size() >= CPacketHead::kSize) {
        for (size_t at : {4u, 8u}) {
            datagram[at] = datagram[at + 2] = 1;
            datagram[at + 1] = datagram[at + 3] = 0;
        }
        for (int i = 0; i < 4; ++i) datagram[18 + i] = static_cast<uint8_t>(payload >> (8 * i));
    }
    if (fixCrc && datagram.size() >= CPacketHead::kSize) {
        uint16_t crc = CCrc16::Modbus(datagram.data() + CPacketHead::kSize, payload);
        datagram[0] = static_cast<uint8_t>(crc);
        datagram[1] = static_cast<uint8_t>(crc >> 8);
        datagram[2] = datagram[3] = 0;
    }
    table.HandleDatagram(datagram.data(), datagram.size(), "192.0.2.1");
    if (++calls % 5 == 0) table.OnSearchTick();
    if (table.Snapshot(QS_TYPE_ALL).size() > 8) std::abort();
    return 0;
}
