#include "DeviceFlow.h"

#include <QWidget>

#include "CInputHold.h"

CFlowRoot::CFlowRoot(QObject* pContext, std::coroutine_handle<> flow, QWidget* pHold)
    : QObject(pContext), m_flow(flow), m_hold(pHold) {}

CFlowRoot::~CFlowRoot() {
    if (m_bHolding) CInputHold::Release(m_hold);
    // Where it stands: at its end, or at a device call whose result is now
    // dropped.
    if (m_flow) m_flow.destroy();
}

void CFlowRoot::Begin() {
    Hold();
    m_flow.resume();
}

void CFlowRoot::Hold() {
    if (m_hold.isNull() || m_bHolding) return;
    CInputHold::Hold(m_hold);
    m_bHolding = true;
}

void CFlowRoot::Finished() {
    if (m_bHolding) {
        CInputHold::Release(m_hold);
        m_bHolding = false;
    }
    // The frame is at its final suspension: it goes with this object, once
    // the resumption that ended it has returned.
    deleteLater();
}

void StartFlow(QObject* pContext, Flow<> flow, QWidget* pHold) {
    auto handle = flow.Release();
    handle.promise().root = new CFlowRoot(pContext, handle, pHold);  // a child of the context
    handle.promise().root->Begin();
}
