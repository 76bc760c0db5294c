// A cheap look at how deeply a JSON text nests, before anything recurses over it.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// True when arrays and objects nest more than `limit` levels deep. Brackets inside strings do not
// count; the text need not be valid JSON.
bool json_deeper_than(std::string_view text, std::size_t limit);

}  // namespace engine
