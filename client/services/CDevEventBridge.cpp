#include "CDevEventBridge.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <utility>

#include "NetGate.h"
#include "TsanAnnotations.h"

namespace {

QEvent::Type PostType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// One event on its way to the GUI thread; owned by Qt's queue, then freed
// after delivery (or with the queue).
class CDevEventPost : public QEvent {
public:
    explicit CDevEventPost(const ORV_Net_DevNotify_t& source) : QEvent(PostType()) {
        std::memset(&m_record, 0, sizeof(m_record));
        m_record.dwEvent = source.dwEvent;
        m_record.dwHandle = source.dwHandle;
        m_record.byChannel = source.byChannel;
        m_record.byValue = source.byValue;
        uint32_t length = source.dwDataLen;  // a packed field: no reference to it
        m_record.dwDataLen = std::min<uint32_t>(length, sizeof(m_record.szData));
        std::memcpy(m_record.szData, source.szData, m_record.dwDataLen);
    }
    const ORV_Net_DevNotify_t& Record() const { return m_record; }

private:
    ORV_Net_DevNotify_t m_record;
};

}  // namespace

CDevEventBridge* CDevEventBridge::Instance() {
    // Never destroyed: a late callback may still name it.
    static CDevEventBridge* bridge = new CDevEventBridge();
    return bridge;
}

void CDevEventBridge::Attach(QObject* pReceiver, Handler onEvent) {
    Q_ASSERT(QThread::currentThread() == thread());
    m_receiver = pReceiver;
    m_onEvent = std::move(onEvent);
    NetCall<ORV_Net_RegisterDevNotifyCB>(&CDevEventBridge::DevNotifyCB, this);
}

void CDevEventBridge::Detach() {
    Q_ASSERT(QThread::currentThread() == thread());
    NetCall<ORV_Net_RegisterDevNotifyCB>(nullptr, nullptr);
    m_receiver = nullptr;
    m_onEvent = nullptr;
}

void CDevEventBridge::DevNotifyCB(const ORV_Net_DevNotify_t* pEvent, void* pUser) {
    if (pEvent == nullptr || pUser == nullptr) return;
    auto* bridge = static_cast<CDevEventBridge*>(pUser);
    auto* post = new CDevEventPost(*pEvent);
    ORV_TSAN_RELEASE(bridge);
    QCoreApplication::postEvent(bridge, post);
}

bool CDevEventBridge::event(QEvent* pEvent) {
    if (pEvent->type() != PostType()) return QObject::event(pEvent);
    ORV_TSAN_ACQUIRE(this);
    if (m_receiver.isNull() || !m_onEvent) return true;
    // A copy: the handler may attach another receiver or detach while it runs.
    const Handler onEvent = m_onEvent;
    onEvent(static_cast<CDevEventPost*>(pEvent)->Record());
    return true;
}
