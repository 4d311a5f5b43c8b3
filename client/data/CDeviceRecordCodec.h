#pragma once
// The file form of a DeviceRecord: 18,520 bytes, little-endian, packed;
// ORVClient.dat is 16 of them in slot order. Window fields are written as 0
// and ignored on reading.
//
//   offset  size   field
//        0     4   dwLoginHandle
//        4    32   szDevName
//       36    18   szIP
//       54     2   wPort
//       56    18   szMAC
//       74    32   szUserName
//      106    32   szPassword
//      138    18   szReserved
//      156  1024   szChannelName (32 x 32)
//     1180     1   bManualAlarm
//     1181     1   bArmed
//     1182    74   stCapacity
//     1256   128   stLive (16 x 8: u32 handle, u8 channel, transport, stream, recording)
//     1384   288   stPlayBack (16 x 18: u8 channel, u32 handle, i32 state, u32 window, i32 speed, u8 flag)
//     1672 16848   stDownload (16 x 1053: u32 handle, u8, 6 x i32, char[1024])
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DeviceRecord.h"

class CByteReader;

class CDeviceRecordCodec {
public:
    static constexpr size_t kRecordSize = 18520;
    static constexpr size_t kFileSize = kRecordSize * kDeviceCount;  // 296,320
    static constexpr size_t kOffLive = 1256;
    static constexpr size_t kOffPlayBack = 1384;
    static constexpr size_t kOffDownload = 1672;

    // Appends the record's kRecordSize bytes.
    static void Encode(const DeviceRecord& record, std::vector<uint8_t>& out);
    // Reads one record; false when fewer than kRecordSize bytes remain.
    static bool Decode(CByteReader& reader, DeviceRecord& record);
    // Whether the kRecordSize bytes at p can be a record the client wrote:
    // no control character in the name, address, MAC, user or channel-name
    // texts (up to each one's terminator). Any other bytes (damage, a file
    // of something else) almost surely hold some.
    static bool HoldsText(const uint8_t* p);
};
