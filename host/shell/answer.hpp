// What the bridge carries back to the page for one call: a JSON value, raw bytes (an ArrayBuffer
// there), or one line of error text. The host's commands answer in this form.
#pragma once

#include <plinth/result.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace host::shell {

using Json = nlohmann::ordered_json;

// Raw bytes travel to the page as they are, not as JSON.
struct Bytes {
    std::vector<std::uint8_t> data;
};

using Value = std::variant<Json, Bytes>;
using Answer = plinth::Result<Value>;

// Called exactly once per call, from any thread; the shell carries the answer back to its own thread.
using Respond = std::function<void(Answer)>;

}  // namespace host::shell
