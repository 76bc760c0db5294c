#include "trace.hpp"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace host::shell {

long long milliseconds_since_start() {
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    // The fields after the name, from the third on; the start time, in clock ticks since boot, is the 22nd.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) {
            timespec now{};
            clock_gettime(CLOCK_BOOTTIME, &now);
            double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
            return static_cast<long long>((now.tv_sec + now.tv_nsec / 1e9 - started) * 1000);
        }
    return -1;
}

void trace_moment(std::string_view moment) {
    std::fprintf(stderr, "trace: %lld ms after start: %.*s\n", milliseconds_since_start(),
                 static_cast<int>(moment.size()), moment.data());
}

}  // namespace host::shell
