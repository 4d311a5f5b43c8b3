#pragma once
// Every dialog, panel and page class of the client, by its template id,
// with a way to make one. The language checker makes each, lists the
// controls whose texts come from the language files, and proves both files
// hold them. Each folder of the client adds its classes in its Register...
// function; the checker's tool calls them all.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "WinTypes.h"

class CLangDialog;
class QWidget;

class CDialogClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<CLangDialog>(QWidget* pParent)>;
    struct Entry {
        QString strClass;
        UINT nIDD = 0;
        Factory make;
    };

    static CDialogClassRegistry& Instance();

    void Add(const QString& strClass, UINT nIDD, Factory make);
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
