#pragma once
// Where a device of the table may be reached, the one rule for it: the add
// and login dialogs store nothing else, and the device-table load takes a
// record back only when it holds such an address and port (a record read
// out of step from a file of another record size would otherwise show as a
// device "8" at "9", port 0).
//
// The address is dotted IPv4 text as the dialogs' address control gives it:
// four decimal numbers 0..255, no sign, blank or leading zero. Host names
// are not taken: the network library connects to dotted addresses only.
#include <QString>

bool IsDeviceAddress(const QString& strAddress);
// A port a device listens on: 1..65535.
constexpr bool IsDevicePort(int nPort) { return nPort >= 1 && nPort <= 65535; }
