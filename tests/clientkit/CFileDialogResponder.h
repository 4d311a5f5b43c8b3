#pragma once
// Stands in for the file dialogs and the folder opener of a test: records
// every request and answers file dialogs from the results the test queued
// (an empty result is a cancel). A file dialog nothing expects fails the
// test, naming its title, and is cancelled. Folder openings are recorded.
#include <QString>
#include <deque>
#include <vector>

#include "CFileDialogs.h"

namespace clientkit {

class CFileDialogResponder {
public:
    void Expect(const QString& result);

    const std::vector<FileDialogRequest>& Requests() const { return m_requests; }
    const std::vector<QString>& OpenedFolders() const { return m_opened; }
    size_t Unanswered() const { return m_expected.size(); }
    void Reset();

    QString Answer(const FileDialogRequest& request);
    bool OpenFolder(const QString& folder);

private:
    std::deque<QString> m_expected;
    std::vector<FileDialogRequest> m_requests;
    std::vector<QString> m_opened;
};

}  // namespace clientkit
