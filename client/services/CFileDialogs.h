#pragma once
// The one way the client asks for a folder or a file name. An empty result
// means the user cancelled. Tests install a responder that sees each
// request instead of a dialog and answers it; with ORV_TEST_MSGBOX=log a
// request goes to stderr and is cancelled. GUI thread.
#include <QString>
#include <functional>

class QWidget;

struct FileDialogRequest {
    enum Kind { ChooseFolder, OpenFile, SaveFile };
    Kind eKind = ChooseFolder;
    QWidget* pParent = nullptr;
    QString strTitle;
    QString strPath;    // starting folder, or proposed file
    QString strFilter;  // Qt name filter, e.g. "Recordings (*.H264 *.h264)"
};

class CFileDialogs {
public:
    using Responder = std::function<QString(const FileDialogRequest&)>;

    static QString ChooseFolder(QWidget* pParent, const QString& strTitle, const QString& strStart = {});
    static QString OpenFile(QWidget* pParent, const QString& strTitle, const QString& strStart,
                            const QString& strFilter);
    static QString SaveFile(QWidget* pParent, const QString& strTitle, const QString& strProposed,
                            const QString& strFilter);

    static void SetResponder(Responder responder);

private:
    static QString Ask(const FileDialogRequest& request);
};
