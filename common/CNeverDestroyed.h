#pragma once
// An object of static storage whose destructor never runs. Threads the
// program does not join (a library's detached threads) may still use it
// while exit() destroys the other statics. Where T's constructor is
// constexpr the holder can be constinit, there before any static
// constructor runs too.
#include <utility>

template <class T>
class CNeverDestroyed {
public:
    template <class... Args>
    constexpr explicit CNeverDestroyed(Args&&... args) : m_value(std::forward<Args>(args)...) {}
    ~CNeverDestroyed() {}  // leaves m_value as it is
    CNeverDestroyed(const CNeverDestroyed&) = delete;
    CNeverDestroyed& operator=(const CNeverDestroyed&) = delete;

    constexpr T& Get() { return m_value; }

private:
    union {
        T m_value;
    };
};
