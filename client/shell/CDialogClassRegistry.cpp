#include "CDialogClassRegistry.h"

#include "CLangDialog.h"

CDialogClassRegistry& CDialogClassRegistry::Instance() {
    static CDialogClassRegistry registry;
    return registry;
}

void CDialogClassRegistry::Add(const QString& strClass, UINT nIDD, Factory make) {
    for (const Entry& entry : m_entries)
        if (entry.strClass == strClass) return;
    m_entries.push_back({strClass, nIDD, std::move(make)});
}

void RegisterShellDialogClasses(CDialogClassRegistry&) {
    // The shell's dialogs, panels and bars register here as they are built.
}
