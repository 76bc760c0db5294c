// What a command answers: the bridge's own form of an answer (a JSON value, raw bytes for
// disk_read, or one line of error text).
#pragma once

#include <shell/answer.hpp>

namespace host::run {

using Bytes = shell::Bytes;
using Value = shell::Value;
using Answer = shell::Answer;
// Called exactly once per dispatched call, on the main thread for main commands and on a worker for
// the others.
using Respond = shell::Respond;

}  // namespace host::run
