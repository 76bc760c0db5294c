// What a command answers: a JSON value, raw bytes (disk_read), or one line of error text.
#pragma once

#include "arguments.hpp"

#include <plinth/result.hpp>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace host::run {

// Raw bytes travel to the page as they are (an ArrayBuffer there), not as JSON.
struct Bytes {
    std::vector<std::uint8_t> data;
};

using Value = std::variant<Json, Bytes>;
using Answer = plinth::Result<Value>;

// Called exactly once per dispatched call, on the main thread for main commands and on a worker for
// the others; the shell carries the answer back to its own thread.
using Respond = std::function<void(Answer)>;

}  // namespace host::run
