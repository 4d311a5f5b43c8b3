#pragma once
// The hand-over point between a display thread and the GUI thread: the last
// composed picture, whether an update is already posted, and the window size
// that the GUI thread last saw. Neither side ever waits for the other longer
// than a swap of two image handles.
#include <QImage>
#include <QSize>
#include <mutex>

class CPictureSlot {
public:
    CPictureSlot() = default;
    virtual ~CPictureSlot() = default;
    CPictureSlot(const CPictureSlot&) = delete;
    CPictureSlot& operator=(const CPictureSlot&) = delete;

    // Display thread: stores the composed image (a copy that shares the
    // display's canvas) and returns the one it replaces, to be let go of
    // outside the lock. needPost tells whether an update must be posted
    // (none is pending yet).
    QImage Exchange(QImage image, bool& needPost);

    // Display thread: whether image is shared with no one any more. Checked
    // under the lock that ReturnCopy takes, so that writing into (or freeing)
    // an image is ordered after the GUI thread's last look at it.
    bool IsUnshared(const QImage& image);

    // GUI thread: a copy of the current image for painting, to be handed
    // back with ReturnCopy once painted.
    QImage Current();
    void ReturnCopy(QImage&& copy);
    void UpdateHandled();
    void SetWindowSize(QSize size);

    QSize WindowSize();

private:
    // All guarded by m_lock.
    std::mutex m_lock;
    QImage m_image;
    bool m_bUpdatePending = false;
    QSize m_windowSize;
};
