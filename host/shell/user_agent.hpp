// The web view's user agent must name Linux: the page reads its platform from it, and some
// WebKitGTK versions present themselves as a Mac to please web sites.
#pragma once

#include <string>

namespace host::shell {

// `agent` with its system part, the first "( … )", made "(X11; Linux <machine>)" when it names a Mac or
// Windows; otherwise `agent` unchanged.
std::string linux_user_agent(const std::string& agent, const std::string& machine);

}  // namespace host::shell
