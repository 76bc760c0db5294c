// The one table of commands that the page may call.
#pragma once

#include "dispatch.hpp"

namespace host::run {

const Table& commands();

}  // namespace host::run
