// The four kinds the program opens, and any other kind the page asks about, as the MIME types the
// desktop keys its default applications by.
#pragma once

#include <xdg/base.hpp>

#include <plinth/result.hpp>

#include <string>

namespace host::launch {

// A name that is empty or does not begin with "." is a URL scheme ("magnet"): its type is
// x-scheme-handler/<scheme>. An extension (".torrent") has the type the MIME database gives files
// ending so; the program's own two are known without asking, since .tolvane is only registered by a
// claim. Fails with "launch: no type for <name>" or "launch: <name> isn't a scheme".
plinth::Result<std::string> mime_type_of(const std::string& name, const xdg::Base& base);

}  // namespace host::launch
