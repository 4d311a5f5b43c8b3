/*
 * Maps each lent luma plane to the AVFrame reference that keeps it alive, behind one process-wide
 * instance.
 */
#include "CPictureRefs.h"

extern "C" {
#include <libavutil/frame.h>
}

CPictureRefs& CPictureRefs::Instance() {
    static CPictureRefs refs;
    return refs;
}

bool CPictureRefs::Keep(const uint8_t* luma, AVFrame* picture) {
    std::lock_guard<std::mutex> guard(m_lock);
    // emplace leaves an existing entry untouched, so a duplicate key returns false.
    return m_pictures.emplace(luma, picture).second;
}

bool CPictureRefs::Release(const uint8_t* luma) {
    AVFrame* picture = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_pictures.find(luma);
        if (it == m_pictures.end()) return false;
        picture = it->second;
        m_pictures.erase(it);
    }
    // Freed outside the lock.
    av_frame_free(&picture);
    return true;
}

size_t CPictureRefs::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictures.size();
}
