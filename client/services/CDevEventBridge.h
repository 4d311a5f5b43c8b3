#pragma once
// Device events reach the client on the network library's threads (a
// session's message thread, the heartbeat timer thread). The bridge's
// callback copies each event (its data clamped to 4096 bytes), posts the
// copy to the GUI thread and returns at once: it never blocks, touches a
// widget or calls the library. On the GUI thread the copy goes to the
// current receiver's handler, or nowhere when there is none.
//
// The library may still call the callback after it was unregistered, so
// the bridge lives as long as the process: it is made on the GUI thread by
// the first Instance() call and never destroyed. Receivers come and go
// (the main panel, rebuilt at each restart); the bridge knows none of them
// but by the handler each hands in.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>

#include "ORV_Net_SDK.h"

class CDevEventBridge : public QObject {
public:
    // Called on the GUI thread; the record is valid during the call.
    using Handler = std::function<void(const ORV_Net_DevNotify_t& event)>;

    static CDevEventBridge* Instance();

    // GUI thread. Registers the callback with the library and makes the
    // receiver the current one: its handler gets the events while the
    // receiver lives (a receiver that is destroyed gets nothing more).
    void Attach(QObject* pReceiver, Handler onEvent);
    // GUI thread. Unregisters the callback; events still under way when
    // this returns, and later ones, are dropped.
    void Detach();
    QObject* Receiver() const { return m_receiver.data(); }

    // The library's callback; pUser is the bridge. Any thread.
    static void DevNotifyCB(const ORV_Net_DevNotify_t* pEvent, void* pUser);

protected:
    bool event(QEvent* pEvent) override;

private:
    CDevEventBridge() = default;

    // GUI thread only.
    QPointer<QObject> m_receiver;
    Handler m_onEvent;
};
