#pragma once
// A sequence of device calls and what the window does between them, written
// as one function: a coroutine on the GUI thread whose device calls run as
// device tasks (CDeviceTask) and whose next step is that task's
// continuation. The GUI thread never waits in it.
//
//   Flow<> CSomePage::Load() {
//       const bool ok = co_await OnDevice<bool>([h] { return NetCall<...>(h, ...); });
//       if (!ok) co_return ShowLastError();
//       ... show what came ...
//       co_await LoadMore();          // another flow, in turn
//   }
//   StartFlow(this, Load(), this);    // context, the flow, the widget held
//
// Life: a started flow belongs to a small object that is a child of its
// context. When the context goes, the flow goes with it where it stands,
// never resumed: nothing after the co_await runs, no member of a widget
// that is gone is written. The locals of a flow are destroyed then, after
// the context's own destructor: they must not reach into the context from
// their destructors (plain values, no guards over the context). The
// program's end (CDeviceTask::Abandon) leaves flows where they stand.
//
// The widget held (pHold) takes no input from the flow's start to its end
// (CInputHold), boxes the flow shows aside, which are windows of their own.
// A flow's device calls keep their order: each starts once the previous
// has returned. A co_await never stands in the condition of an if or a
// loop, and takes no lambda written inside its expression: GCC 12
// destroys the awaited flow there before it has returned, and such a
// lambda twice. Take the value into a local, and name the lambda first
// (auto work = [...] {...}; co_await OnDevice<R>(std::move(work))):
// tests/client/check_net_gate.py holds to both. GUI thread only.
#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "CDeviceTask.h"

#include <QWidget>

// The owner of a started flow: a child of its context.
class CFlowRoot : public QObject {
public:
    CFlowRoot(QObject* pContext, std::coroutine_handle<> flow, QWidget* pHold);
    ~CFlowRoot() override;
    CFlowRoot(const CFlowRoot&) = delete;
    CFlowRoot& operator=(const CFlowRoot&) = delete;

    // Holds the widget's input and runs the flow up to its first device
    // call.
    void Begin();
    // Holds the widget's input for a flow that runs by itself (Action).
    void Hold();
    // The flow has returned: its input comes back, and this goes.
    void Finished();

private:
    std::coroutine_handle<> m_flow;
    QPointer<QWidget> m_hold;
    bool m_bHolding = false;
};

namespace flowdetail {

struct PromiseBase {
    CFlowRoot* root = nullptr;
    std::coroutine_handle<> continuation;  // the flow that awaits this one

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            PromiseBase& promise = h.promise();
            if (promise.continuation) return promise.continuation;
            if (promise.root != nullptr) promise.root->Finished();
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { std::terminate(); }
};

template <typename Promise>
class FlowBase {
public:
    using Handle = std::coroutine_handle<Promise>;
    explicit FlowBase(Handle h) : m_h(h) {}
    FlowBase(FlowBase&& other) noexcept : m_h(std::exchange(other.m_h, {})) {}
    FlowBase& operator=(FlowBase&&) = delete;
    FlowBase(const FlowBase&) = delete;
    ~FlowBase() {
        if (m_h) m_h.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        m_h.promise().root = awaiting.promise().root;
        m_h.promise().continuation = awaiting;
        return m_h;
    }
    // For StartFlow: the frame changes owner.
    Handle Release() { return std::exchange(m_h, {}); }

protected:
    Handle m_h;
};

}  // namespace flowdetail

template <typename T = void>
class Flow;

namespace flowdetail {

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Flow<T> get_return_object();
    void return_value(T v) { value = std::move(v); }
};

template <>
struct Promise<void> : PromiseBase {
    Flow<void> get_return_object();
    void return_void() {}
};

}  // namespace flowdetail

template <typename T>
class Flow : public flowdetail::FlowBase<flowdetail::Promise<T>> {
public:
    using promise_type = flowdetail::Promise<T>;
    using flowdetail::FlowBase<promise_type>::FlowBase;
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*this->m_h.promise().value);
    }
};

template <typename T>
Flow<T> flowdetail::Promise<T>::get_return_object() {
    return Flow<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Flow<void> flowdetail::Promise<void>::get_return_object() {
    return Flow<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// A member coroutine of a window that starts when called and belongs to
// that window (its context), whose input it holds until it returns:
//
//   Action CSomePage::OnSet() { ... co_await SendBlock(...); ... }
//
// connect(button, &QPushButton::clicked, this, [this] { OnSet(); });
//
// The caller gets nothing back; the window says the outcome when it comes.
class Action {
public:
    struct promise_type : flowdetail::PromiseBase {
        // The window is the coroutine's object; its arguments follow. One
        // constructor per count of arguments (a pack is not taken here by
        // every compiler).
        template <typename Self>
        explicit promise_type(Self& self) {
            Bind(self);
        }
        template <typename Self, typename A1>
        promise_type(Self& self, A1&) {
            Bind(self);
        }
        template <typename Self, typename A1, typename A2>
        promise_type(Self& self, A1&, A2&) {
            Bind(self);
        }
        template <typename Self, typename A1, typename A2, typename A3>
        promise_type(Self& self, A1&, A2&, A3&) {
            Bind(self);
        }
        template <typename Self>
        void Bind(Self& self) {
            static_assert(std::derived_from<Self, QObject>, "an Action is a member coroutine of a QObject");
            QWidget* pHold = nullptr;
            if constexpr (std::derived_from<Self, QWidget>) pHold = &self;
            root = new CFlowRoot(&self, std::coroutine_handle<promise_type>::from_promise(*this), pHold);
            root->Hold();
        }
        Action get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        void return_void() {}
    };
};

// Runs the flow now, up to its first device call; the rest follows as the
// calls return. pContext owns it (its end ends the flow); pHold, when
// given, takes no input until the flow has returned.
void StartFlow(QObject* pContext, Flow<> flow, QWidget* pHold = nullptr);

// A device call of a flow: work runs as a device task of the flow (on the
// device's lane dwLane, 0: none), the flow goes on with its result. When
// the flow's context has gone by then, drop gets the result. bMustRun: the
// work runs even then (a stop that frees a handle).
template <typename R>
class OnDevice {
public:
    explicit OnDevice(std::function<R()> work, uint32_t dwLane = 0, std::function<void(R&)> drop = {},
                      bool bMustRun = false)
        : m_work(std::move(work)), m_drop(std::move(drop)), m_dwLane(dwLane), m_bMustRun(bMustRun) {}

    bool await_ready() const noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) {
        DeviceTaskOptions options;
        options.dwLane = m_dwLane;
        options.bMustRun = m_bMustRun;
        CDeviceTask::Start<R>(
            h.promise().root, std::move(m_work),
            [this, h](R& result) {
                m_result = std::move(result);
                h.resume();
            },
            std::move(m_drop), options);
    }
    R await_resume() { return std::move(*m_result); }

private:
    std::function<R()> m_work;
    std::function<void(R&)> m_drop;
    uint32_t m_dwLane;
    bool m_bMustRun;
    std::optional<R> m_result;
};
