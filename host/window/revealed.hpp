// `Revealed`: whether the page has shown the window yet. Until it has, nothing else brings the
// window forward: the page places and shows it itself, and a login start stays hidden.
#pragma once

#include <atomic>

namespace host::window {

class Revealed {
public:
    void set() { revealed_.store(true, std::memory_order_seq_cst); }
    bool get() const { return revealed_.load(std::memory_order_seq_cst); }

private:
    std::atomic<bool> revealed_{false};
};

inline void window_revealed(Revealed& revealed) { revealed.set(); }

}  // namespace host::window
