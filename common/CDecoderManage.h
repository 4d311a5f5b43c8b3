#pragma once
#include <cstdint>

// Reference-counted base of each library's singleton manager. The count is
// changed only by a library's initialising and freeing exports; destroying
// the singleton at count 0 is the owner's job, never this class's.
class CDecoderManage {
public:
    CDecoderManage() = default;
    virtual ~CDecoderManage() = default;

    void AddRef();
    void Release();
    uint32_t GetRefCount() const { return m_dwRefCount; }

private:
    uint32_t m_dwRefCount = 0;
};
