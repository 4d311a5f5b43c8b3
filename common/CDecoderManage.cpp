/*
 * Counts references, logging each count of two or more; Release never takes it below zero.
 */
#include "CDecoderManage.h"

#include "CDebugLog.h"

void CDecoderManage::AddRef() {
    ++m_dwRefCount;
    if (m_dwRefCount >= 2) g_DebugLog.Trace("[TIP]CDecoderManage RefCount=%d\n", static_cast<int>(m_dwRefCount));
}

void CDecoderManage::Release() {
    if (m_dwRefCount > 0) --m_dwRefCount;
}
