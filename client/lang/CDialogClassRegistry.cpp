/*
 * Keeps one process-wide list of dialog classes, created on first use.
 */
#include "CDialogClassRegistry.h"

CDialogClassRegistry& CDialogClassRegistry::Instance() {
    static CDialogClassRegistry registry;
    return registry;
}

void CDialogClassRegistry::Add(const QString& strClass, UINT nIDD, Factory make) {
    // A class added twice keeps its first id and factory.
    for (const Entry& entry : m_entries)
        if (entry.strClass == strClass) return;
    m_entries.push_back({strClass, nIDD, std::move(make)});
}
