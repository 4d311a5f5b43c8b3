#pragma once
#include "CCritSec.h"

// Holds a CCritSec for the life of a scope.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_pLock(lock) {
        if (m_pLock != nullptr) m_pLock->Lock();
    }
    explicit CAutoLock(CCritSec& lock) : CAutoLock(&lock) {}
    ~CAutoLock() {
        if (m_pLock != nullptr) m_pLock->Unlock();
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};
