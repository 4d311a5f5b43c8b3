/*
 * Hands the queued results to file dialogs in order and records each request. A dialog with
 * nothing queued fails the test and gets an empty result, which means cancel.
 */
#include "CFileDialogResponder.h"

#include <gtest/gtest.h>

namespace clientkit {

void CFileDialogResponder::Expect(const QString& result) { m_expected.push_back(result); }

void CFileDialogResponder::Reset() {
    m_expected.clear();
    m_requests.clear();
    m_opened.clear();
}

QString CFileDialogResponder::Answer(const FileDialogRequest& request) {
    m_requests.push_back(request);
    if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected file dialog: \"" << request.strTitle.toStdString() << "\"";
        return {};
    }
    QString result = m_expected.front();
    m_expected.pop_front();
    return result;
}

bool CFileDialogResponder::OpenFolder(const QString& folder) {
    m_opened.push_back(folder);
    // Folder openings always report success, and no expectation is queued for them.
    return true;
}

}  // namespace clientkit
