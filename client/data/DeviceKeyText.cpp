#include "DeviceKeyText.h"

#include <QDir>
#include <QFile>
#include <cstring>

#include "CLangManager.h"
#include "CheckedFormat.h"
#include "core/CDeviceKey.h"

namespace {

// Texts of the key file's state: each takes the file's path.
UINT StateText(DeviceKeyFault fault) {
    switch (fault) {
        case DeviceKeyFault::None: return 2804;
        case DeviceKeyFault::NoPath: return 2805;
        case DeviceKeyFault::Missing: return 2800;
        case DeviceKeyFault::OpenToOthers: return 2801;
        case DeviceKeyFault::WrongLength:
        case DeviceKeyFault::NotDigits: return 2802;
        case DeviceKeyFault::Unreadable: return 2803;
    }
    return 2803;
}

}  // namespace

QString DeviceKeyProblemText() {
    // The file as it is now, read by the library's own rules: the library
    // read it when it started, so a key put in place since needs a restart.
    const std::string path = CDeviceKey::KeyFilePath();
    DeviceKeyFault fault = DeviceKeyFault::None;
    std::optional<DeviceKey_t> key = CDeviceKey::Load(path, nullptr, &fault);
    if (key) explicit_bzero(key->data(), key->size());
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
    return LangText(2807) + QLatin1Char('\n') + LangFormat(StateText(fault), {shown}) + QStringLiteral("\n\n") +
           LangText(2806);
}
