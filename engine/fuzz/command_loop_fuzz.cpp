// libFuzzer target for the command loop: any bytes, cut into lines as the engine cuts its input.
// Every line that is not empty must get exactly the replies the protocol promises, each one line
// of pure-ASCII JSON with `event` first, and nothing may crash. Lines that would open a session
// (session, folders naming a folder) are left out, so that fuzzing never opens sockets; without
// folders, every transfer command but transfer_poll answers with one error.
#include "command_loop.hpp"
#include "line_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

enum class Expect { nothing, one_reply, skip, quit };

Expect expectation(std::string_view raw) {
    const std::string text = engine::clean_line(raw).utf8;
    if (text.empty()) return Expect::nothing;
    // A byte order mark left after the first is not JSON, though the parser here would skip it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) return Expect::one_reply;
    const Json value = Json::parse(text, nullptr, false);
    if (value.is_object() && value.contains("command") && value["command"].is_string()) {
        const std::string& name = value["command"].get_ref<const std::string&>();
        if (name == "quit") return Expect::quit;
        if (name == "session") return Expect::skip;
        // A folder in the list opens the transfers session.
        if (name == "folders" && value.contains("folders") && value["folders"].is_array())
            for (const auto& item : value["folders"])
                if (item.is_string()) return Expect::skip;
        if (name == "poll" || name == "stats" || name == "stop" || name == "transfer_poll") return Expect::nothing;
    }
    return Expect::one_reply;
}

void check_line(const std::string& line) {
    if (line.empty() || line.back() != '\n') std::abort();
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) >= 0x80 || line[i] == '\n') std::abort();
    const Json event = Json::parse(line, nullptr, false);
    if (!event.is_object() || event.empty() || event.begin().key() != "event") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t replies = 0;
    engine::Engine engine([&replies](const engine::Event& event) {
        check_line(engine::event_line(event));
        ++replies;
        return true;
    });
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const auto feed = input.find('\n');
        const std::string_view line = input.substr(0, feed);
        input = feed == std::string_view::npos ? std::string_view() : input.substr(feed + 1);
        const Expect expected = expectation(line);
        if (expected == Expect::skip) continue;
        replies = 0;
        const engine::Next next = engine.handle_line(line);
        if (expected == Expect::quit) {
            if (next != engine::Next::stop || replies != 0) std::abort();
            break;
        }
        if (next != engine::Next::read_on) std::abort();
        if (replies != (expected == Expect::one_reply ? 1u : 0u)) std::abort();
    }
    return 0;
}
