// The one table of commands that the page may call.
#pragma once

#include "dispatch.hpp"

namespace run {

const Table& commands();

}  // namespace run
