// A bounded first-in, first-out queue for what the page collects by polling (engine lines,
// arrivals). When the page stops taking, the host's memory stays flat: a full queue drops its
// oldest item and counts the drop, so the page can tell afterwards that it fell behind.
//
// The queue has no lock of its own: it lives inside its owner's state, under that state's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace host::queue {

// What one take hands over: every held item, oldest first, and how many were lost since the
// previous take.
template <class T>
struct Drained {
    std::deque<T> items;
    std::uint64_t dropped = 0;
};

// As a command result: {"items": [...], "dropped": n}, in that order.
template <class Json, class T>
void to_json(Json& json, const Drained<T>& drained) {
    json = Json::object();
    json["items"] = Json::array();
    for (const T& item : drained.items) json["items"].push_back(item);
    json["dropped"] = drained.dropped;
}

template <class T, std::size_t Capacity>
class Queue {
    static_assert(Capacity > 0, "a queue must hold at least one item");

public:
    static constexpr std::size_t capacity = Capacity;

    // Never fails and never blocks: when full, the newest item gets in and the oldest is lost.
    void push(T item) {
        if (items_.size() >= Capacity) {
            items_.pop_front();
            ++dropped_;
        }
        items_.push_back(std::move(item));
    }

    // Hands over the storage itself rather than copying item by item, and starts counting drops
    // afresh.
    Drained<T> take() {
        Drained<T> drained;
        drained.items.swap(items_);
        drained.dropped = std::exchange(dropped_, 0);
        return drained;
    }

    std::size_t size() const { return items_.size(); }

private:
    std::deque<T> items_;
    std::uint64_t dropped_ = 0;
};

}  // namespace host::queue
