#pragma once
// The language store: the registered language files (one per language id),
// the selected one, and its texts. A file is an XML document (UTF-8):
//   <Data>
//     <StringTable><IDS_926>text</IDS_926>...</StringTable>
//     <IDD_226 Title="caption"><CID_275>control text</CID_275>...</IDD_226>
//   </Data>
// It is parsed once per selected path into maps. A selected file that
// cannot be read (missing, not XML, no Data or StringTable) gives way to
// another registered file that can, and the store keeps a note of it for
// the user (TakeFileProblem). Without any readable file, or with none
// selected, a text is named by its id ("IDS_926"); a file without an
// element for the id gives "NULL"; an element with no text an empty text.
//
// Every operation holds the store's lock; GetInstance itself is not locked:
// the store is made on the GUI thread before anything else asks for it.
#include <QString>
#include <map>
#include <vector>

#include "CCritSec.h"
#include "WinTypes.h"

class QWidget;

class CLangManager {
public:
    static CLangManager* GetInstance();
    static void ReleaseInstance();

    virtual ~CLangManager() = default;
    CLangManager(const CLangManager&) = delete;
    CLangManager& operator=(const CLangManager&) = delete;

    // Registers the file of a language: TRUE when an entry of nLang existed
    // and its path was replaced, FALSE when a new entry was added or the
    // path is empty (then nothing changes).
    BOOL SetLanguageFile(int nLang, const QString& strPath);
    // Makes the registered file of nLang current; FALSE, with nothing
    // changed, when no entry has that id. The file is read on first use.
    BOOL SelectLanguage(int nLang);
    int GetCurrentLanguage();

    QString& GetString(QString& strOut, UINT nID);
    QString GetString(UINT nID);
    // The language whose texts are shown: the selected one, or the one
    // whose file stands in for it.
    int GetShownLanguage();
    // Once after a selected file could not be read: which file, why, and
    // what stands in for it, in Chinese and in English (the files cannot
    // say it). Empty otherwise.
    QString TakeFileProblem();

    // Caption and control texts of an open dialog from element IDD_<nIDD>:
    // the caption becomes the Title attribute (empty when missing); every
    // text control of the dialog (label, button, group box) with a CID_<id>
    // element gets that text, others keep theirs; edits, lists and other
    // data controls are left alone, and nested CLangDialogs are not entered.
    // FALSE when no file is selected, pDlg is null, the file does not parse
    // or has no such element.
    BOOL TranslateDialog(QWidget* pDlg, UINT nIDD);

private:
    CLangManager() = default;

    struct LangEntry {
        int nLang = 0;
        QString szPath;
    };
    struct DialogTexts {
        QString strTitle;
        std::map<UINT, QString> ctrls;
    };

    // Loads the texts for the selected file unless done: that file, else
    // the first other registered file that reads. False when nothing is
    // selected or no file reads (then no texts are held).
    bool EnsureLoaded();
    // Reads a file into the maps; false, with *why, when it does not parse
    // or holds no Data with a StringTable (the maps are left alone).
    bool Parse(const QString& path, QString* why);

    CCritSec m_lock;
    // Guarded by m_lock.
    int nCurLang = 0;
    QString strCurPath;
    std::vector<LangEntry> vecLang;
    QString strLoadedPath;  // the selection the held texts answer
    bool bLoaded = false;
    bool m_bHasTexts = false;
    int m_nShownLang = 0;
    QString m_strProblem;  // for the user, until taken
    std::map<UINT, QString> m_strings;
    std::map<UINT, DialogTexts> m_dialogs;
};

// The text of a string id in the selected language.
QString LangText(UINT nID);
