#pragma once
// Files the client writes whole (settings, device table): the bytes go to a
// temporary file beside the target, which is flushed and then renamed over
// it, so that a crash or a full disk mid-write leaves the old file as it
// was. On failure errno tells why.
#include <QByteArray>
#include <QString>
#include <sys/types.h>

bool WriteFileAtomically(const QString& strPath, const QByteArray& bytes, mode_t mode);
