/*
 * Opens a folder in the same order as the file dialogs: an installed responder decides the result;
 * otherwise log mode prints the path and reports success without opening anything; otherwise the
 * path becomes a local file URL for the desktop services.
 */
#include "CFolderOpener.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

#include "CMsgBox.h"

namespace {
CFolderOpener::Responder& TheResponder() {
    static CFolderOpener::Responder responder;
    return responder;
}
}  // namespace

bool CFolderOpener::Open(const QString& strFolder) {
    if (TheResponder()) return TheResponder()(strFolder);
    if (CMsgBox::LogMode()) {
        std::fprintf(stderr, "[OPENFOLDER] %s\n", strFolder.toUtf8().constData());
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(strFolder));
}

void CFolderOpener::SetResponder(Responder responder) { TheResponder() = std::move(responder); }
