#pragma once
// Names of the files the viewing windows write into the storage folders:
// live recordings, snapshots (live, playback, local playback) and
// downloads. A device name is outside input (the device sets it): it
// becomes one path component, so no name can lead out of the folder, and a
// recording or snapshot never overwrites a file that exists (two in one
// second from the same channel get "-2", "-3", ... before the extension).
//
// Paths are Unicode here; they reach the libraries as QFile::encodeName.
// GUI thread (the folders come from CClientData).
#include <QDateTime>
#include <QString>
#include <cstddef>

// A device name field (GBK, up to its NUL or the field's end) as one path
// component: "/", NUL, control characters and leading dots become "_" (no
// hidden file); an empty name becomes "_".
QString DeviceNameComponent(const char* field, size_t fieldSize);
template <size_t N>
QString DeviceNameComponent(const char (&field)[N]) {
    return DeviceNameComponent(field, N);
}

// "<prefix><device>_CHAN<nn>_TIME<yyyyMMddhhmmss>" of a 1-based channel
// number and a local time.
QString CaptureStem(const QString& strPrefix, const QString& strDevice, int nChannel, const QDateTime& when);

// The folder and a name joined with one "/".
QString JoinStoragePath(const QString& strFolder, const QString& strName);

// Creates the folder if needed, then claims "<folder>/<stem><ext>", else
// "<stem>-2<ext>", "<stem>-3<ext>"...: the first that does not exist is
// created empty (so that nothing else takes it) and returned. An empty
// text when the folder cannot be made or no file can be created there.
QString ReserveStorageFile(const QString& strFolder, const QString& strStem, const QString& strExt);

// strPath with strSuffix between its name and its extension (what follows
// the name's last dot): "<name><suffix><.ext>".
QString SuffixedFileName(const QString& strPath, const QString& strSuffix);
// The n-th file (n >= 1) that a recording or a download into strPath goes
// on in beyond 1.5 GiB, as the network library names it: "<name>_<n><.ext>".
QString NumberedFileName(const QString& strPath, int n);
// Whether strFile is a file of the recording started in strRecording: that
// file itself, or one of the numbered files it goes on in.
bool IsFileOfRecording(const QString& strRecording, const QString& strFile);
