/*
 * Each request is packed into a FileDialogRequest and passed to Ask, which tries three answers in
 * order: an installed responder, then the log mode, which prints the request to stderr and returns
 * an empty string as a cancel, then the real Qt dialog of the requested kind. The responder is a
 * function-local static, so it exists before first use, and SetResponder replaces it for every
 * later call.
 */
#include "CFileDialogs.h"

#include <QFileDialog>
#include <cstdio>

#include "CMsgBox.h"

namespace {
CFileDialogs::Responder& TheResponder() {
    static CFileDialogs::Responder responder;
    return responder;
}
}  // namespace

QString CFileDialogs::ChooseFolder(QWidget* pParent, const QString& strTitle, const QString& strStart) {
    return Ask({FileDialogRequest::ChooseFolder, pParent, strTitle, strStart, {}});
}

QString CFileDialogs::OpenFile(QWidget* pParent, const QString& strTitle, const QString& strStart,
                               const QString& strFilter) {
    return Ask({FileDialogRequest::OpenFile, pParent, strTitle, strStart, strFilter});
}

QString CFileDialogs::SaveFile(QWidget* pParent, const QString& strTitle, const QString& strProposed,
                               const QString& strFilter) {
    return Ask({FileDialogRequest::SaveFile, pParent, strTitle, strProposed, strFilter});
}

void CFileDialogs::SetResponder(Responder responder) { TheResponder() = std::move(responder); }

QString CFileDialogs::Ask(const FileDialogRequest& request) {
    // An installed responder wins even in log mode, and its string is returned as is, so an empty
    // answer reads as a cancel.
    if (TheResponder()) return TheResponder()(request);
    if (CMsgBox::LogMode()) {
        // The kind is printed as its enum number: 0 folder, 1 open, 2 save.
        std::fprintf(stderr, "[FILEDIALOG] %d %s: %s (cancelled)\n", request.eKind,
                     request.strTitle.toUtf8().constData(), request.strPath.toUtf8().constData());
        return {};
    }
    switch (request.eKind) {
        case FileDialogRequest::ChooseFolder:
            return QFileDialog::getExistingDirectory(request.pParent, request.strTitle, request.strPath,
                                                     QFileDialog::ShowDirsOnly);
        case FileDialogRequest::OpenFile:
            return QFileDialog::getOpenFileName(request.pParent, request.strTitle, request.strPath, request.strFilter);
        case FileDialogRequest::SaveFile:
            return QFileDialog::getSaveFileName(request.pParent, request.strTitle, request.strPath, request.strFilter);
    }
    // Reached only with a Kind outside the enum, and gives the same empty string as a cancel.
    return {};
}
