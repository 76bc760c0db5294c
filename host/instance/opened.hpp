// Turning what reaches the running copy into arrival texts: a local file's path, or a link's full
// text.
#pragma once

#include <string>
#include <vector>

namespace host::instance {

// A file: link whose host is empty or "localhost" becomes its decoded local path (invalid UTF-8
// replaced); anything else stays as it is.
std::vector<std::string> opened(const std::vector<std::string>& links);

// What a second copy hands over: its own flags (--update, --login, --automation) dropped, and each
// relative path made absolute against `cwd`, because the running copy works elsewhere. Links and
// other options stay as they are.
std::vector<std::string> handed_over_args(const std::vector<std::string>& args, const std::string& cwd);

// The program's own flags, which never arrive as files or links.
bool is_own_flag(const std::string& arg);

}  // namespace host::instance
