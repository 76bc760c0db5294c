#include "user_agent.hpp"

namespace host::shell {

std::string linux_user_agent(const std::string& agent, const std::string& machine) {
    if (agent.find("Macintosh") == std::string::npos && agent.find("Windows") == std::string::npos) return agent;
    std::string system = "(X11; Linux " + machine + ")";
    auto open = agent.find('(');
    auto close = open == std::string::npos ? std::string::npos : agent.find(')', open);
    if (close == std::string::npos) return "Mozilla/5.0 " + system + " AppleWebKit/605.1.15 (KHTML, like Gecko)";
    std::string fixed = agent.substr(0, open) + system + agent.substr(close + 1);
    // A system part that named a Mac once may still be named further on (a quirk's suffix).
    if (fixed.find("Macintosh") != std::string::npos || fixed.find("Windows") != std::string::npos)
        return "Mozilla/5.0 " + system + " AppleWebKit/605.1.15 (KHTML, like Gecko)";
    return fixed;
}

}  // namespace host::shell
