#pragma once
// Qt's own texts (the standard buttons of message boxes, file dialogs) in
// the client's language: Qt's Chinese translations (Debian package
// qt6-translations-l10n) for language 0, Qt's English otherwise. GUI thread.
class CQtTranslations {
public:
    // Installs or removes the translations; false when language 0 asked
    // for them and none could be loaded (Qt's English stays).
    static bool Use(int nLanguage);
};
