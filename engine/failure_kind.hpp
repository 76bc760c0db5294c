// Naming a failure for the page: the kind of the caught exception, without namespaces, and its
// text, as in "system_error: No such file or directory".
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace engine {

// A mangled or demangled type name reduced to its last component: "boost::system::system_error"
// becomes "system_error"; template arguments are left out.
std::string short_type_name(std::string_view demangled);

// "kind: text" for the exception currently being handled. Call only inside a catch block.
std::string describe_current_failure();

}  // namespace engine
