#pragma once
// Whether a folder may hold the client's recordings and snapshots: a
// folder of a mounted file system that is writable, local (not a network
// file system) and not on a block device that the kernel marks removable
// (USB sticks, card readers, optical drives). File systems without a
// block device of their own (tmpfs, overlays) count as local.
//
// sysRoot is where sysfs lies ("/sys"; tests give a tree of their own).
#include <QString>

bool IsFixedDiskFolder(const QString& strFolder, const QString& strSysRoot = QStringLiteral("/sys"));
// The file-system type of the mount that holds the device (mountinfo), or
// an empty text.
QString MountTypeOf(unsigned nMajor, unsigned nMinor);
bool IsNetworkFileSystem(const QString& strType);
