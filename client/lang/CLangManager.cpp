/*
 * Holds the language files by number, loads the selected one on demand into string and dialog
 * maps, and hands out texts. Every member call takes the lock. EnsureLoaded parses the selected
 * file on the first request after the selected path changes. If that fails, it falls back to the
 * first other registered file that parses; if none does, it empties the maps. Either way it
 * records a problem text, which TakeFileProblem hands out once.
 */
#include "CLangManager.h"

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <memory>

#include "CAutoLock.h"
#include "CtrlId.h"

namespace {

std::unique_ptr<CLangManager>& Instance() {
    static std::unique_ptr<CLangManager> instance;
    return instance;
}

// Shown for an id the loaded file lacks, unlike IDS_n, which is shown when no file loads at all.
const QString kMissingText = QStringLiteral("NULL");

// The id of an element named prefix + decimal id, written as "%d" writes
// it (no sign, no leading zeros); false for any other name.
bool IdOfName(const char* name, const char* prefix, UINT* id) {
    QString text = QString::fromUtf8(name);
    QString head = QString::fromLatin1(prefix);
    if (!text.startsWith(head)) return false;
    QString digits = text.mid(head.size());
    bool ok = false;
    uint value = digits.toUInt(&ok, 10);
    // The round trip rejects "IDS_007", "IDS_+7" and an empty suffix: "007" parses to 7 but prints
    // as "7".
    if (!ok || QString::number(value) != digits) return false;
    *id = value;
    return true;
}

QString TextOf(const pugi::xml_node& node) { return QString::fromUtf8(node.text().get()); }

}  // namespace

CLangManager* CLangManager::GetInstance() {
    // Created on first call; after ReleaseInstance the next call makes a new one.
    if (!Instance()) Instance().reset(new CLangManager());
    return Instance().get();
}

void CLangManager::ReleaseInstance() { Instance().reset(); }

BOOL CLangManager::SetLanguageFile(int nLang, const QString& strPath) {
    CAutoLock lock(m_lock);
    // A known language gets the new path and returns TRUE; an unknown one is appended and returns
    // FALSE.
    if (strPath.isEmpty()) return FALSE;
    for (LangEntry& entry : vecLang) {
        if (entry.nLang != nLang) continue;
        entry.szPath = strPath;
        return TRUE;
    }
    vecLang.push_back({nLang, strPath});
    return FALSE;
}

BOOL CLangManager::SelectLanguage(int nLang) {
    CAutoLock lock(m_lock);
    for (const LangEntry& entry : vecLang) {
        if (entry.nLang != nLang) continue;
        // Selecting changes only the path; the file is parsed on the next request for a text.
        nCurLang = nLang;
        strCurPath = entry.szPath;
        return TRUE;
    }
    return FALSE;
}

int CLangManager::GetCurrentLanguage() {
    CAutoLock lock(m_lock);
    return nCurLang;
}

QString& CLangManager::GetString(QString& strOut, UINT nID) {
    CAutoLock lock(m_lock);
    if (!EnsureLoaded()) {
        // Better a name a reader can look up than "NULL" everywhere.
        strOut = QStringLiteral("IDS_%1").arg(nID);
        return strOut;
    }
    strOut = kMissingText;
    auto it = m_strings.find(nID);
    if (it != m_strings.end()) strOut = it->second;
    return strOut;
}

int CLangManager::GetShownLanguage() {
    CAutoLock lock(m_lock);
    // Reports the language whose texts are shown, which differs from the selected one after a
    // fallback.
    return EnsureLoaded() ? m_nShownLang : nCurLang;
}

QString CLangManager::TakeFileProblem() {
    CAutoLock lock(m_lock);
    EnsureLoaded();
    QString problem;
    // The swap empties the stored problem, so each failed load is reported once.
    problem.swap(m_strProblem);
    return problem;
}

QString CLangManager::GetString(UINT nID) {
    QString text;
    return GetString(text, nID);
}

BOOL CLangManager::TranslateDialog(QWidget* pDlg, UINT nIDD) {
    CAutoLock lock(m_lock);
    if (pDlg == nullptr || !EnsureLoaded()) return FALSE;
    auto it = m_dialogs.find(nIDD);
    // A template the file lacks leaves the title and controls as the constructor built them.
    if (it == m_dialogs.end()) return FALSE;
    const DialogTexts& texts = it->second;
    pDlg->setWindowTitle(texts.strTitle);
    ForEachOwnCtrl(pDlg, [&texts](QWidget* ctrl) {
        // Edits, lists and trees show data, never a text of the files.
        if (!IsTextCtrl(ctrl)) return;
        // Controls are matched by their template id; a control without an entry keeps its current
        // text.
        auto found = texts.ctrls.find(static_cast<UINT>(CtrlId(ctrl)));
        if (found != texts.ctrls.end()) SetCtrlText(ctrl, found->second);
    });
    return TRUE;
}

bool CLangManager::EnsureLoaded() {
    if (strCurPath.isEmpty()) return false;
    // The same path is not parsed again: the cached result stands until the selection names
    // another path.
    if (bLoaded && strLoadedPath == strCurPath) return m_bHasTexts;
    // Tried once per selection: a file that does not read is not read again
    // for every text.
    bLoaded = true;
    strLoadedPath = strCurPath;
    QString why;
    m_nShownLang = nCurLang;
    // The shown language is set to the selected one before parsing, and a fallback replaces it
    // below.
    m_bHasTexts = Parse(strCurPath, &why);
    if (m_bHasTexts) return true;
    QString problem = QStringLiteral("语言文件 %1 无法读取（%2）。\nThe language file %1 cannot be read (%2).")
                          .arg(QDir::toNativeSeparators(strCurPath), why);
    for (const LangEntry& entry : vecLang) {
        QString otherWhy;
        // The first other registered file that parses supplies the texts; its Parse has already
        // replaced the maps.
        if (entry.szPath == strCurPath || !Parse(entry.szPath, &otherWhy)) continue;
        m_bHasTexts = true;
        m_nShownLang = entry.nLang;
        m_strProblem = problem + QStringLiteral("\n\n现在使用 %1 的文字。\nThe texts of %1 are shown instead.")
                                     .arg(QDir::toNativeSeparators(entry.szPath));
        return true;
    }
    // A failed Parse leaves the maps as they were, so the previous file's texts are cleared here.
    m_strings.clear();
    m_dialogs.clear();
    m_strProblem = problem + QStringLiteral("\n\n没有可用的语言文件，文字以编号显示。\n"
                                            "No language file can be read: texts are shown by their ids.");
    return false;
}

bool CLangManager::Parse(const QString& path, QString* why) {
    pugi::xml_document doc;
    // A text of blanks only (text 852 is one blank) is a text, not layout.
    pugi::xml_parse_result parsed =
        doc.load_file(QFile::encodeName(path).constData(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
        *why = parsed.status == pugi::status_file_not_found
                   ? QStringLiteral("no such file")
                   : QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(parsed.description())).arg(parsed.offset);
        return false;
    }
    // The maps are filled in locals and moved in only on success, so a failed parse leaves the
    // current maps untouched.
    std::map<UINT, QString> strings;
    std::map<UINT, DialogTexts> dialogs;
    pugi::xml_node data = doc.child("Data");
    pugi::xml_node table = data.child("StringTable");
    if (table.empty()) {
        *why = data.empty() ? QStringLiteral("no Data element") : QStringLiteral("no StringTable element");
        return false;
    }
    // The first element of a name wins, as a search from the start finds it.
    for (pugi::xml_node node : table.children()) {
        UINT id = 0;
        // emplace does not overwrite, so of two IDS_5 elements the first is kept.
        if (node.type() == pugi::node_element && IdOfName(node.name(), "IDS_", &id)) strings.emplace(id, TextOf(node));
    }
    for (pugi::xml_node node : data.children()) {
        UINT idd = 0;
        // Dialogs are direct children of Data; a repeated IDD_ id is skipped, keeping the first.
        if (node.type() != pugi::node_element || !IdOfName(node.name(), "IDD_", &idd) || dialogs.count(idd) != 0)
            continue;
        DialogTexts texts;
        // A missing Title attribute gives an empty title.
        texts.strTitle = QString::fromUtf8(node.attribute("Title").value());
        for (pugi::xml_node ctrl : node.children()) {
            UINT id = 0;
            if (ctrl.type() == pugi::node_element && IdOfName(ctrl.name(), "CID_", &id))
                texts.ctrls.emplace(id, TextOf(ctrl));
        }
        dialogs.emplace(idd, std::move(texts));
    }
    m_strings = std::move(strings);
    m_dialogs = std::move(dialogs);
    return true;
}

// Each call goes through the singleton and takes its lock.
QString LangText(UINT nID) { return CLangManager::GetInstance()->GetString(nID); }
