// tolvane-engine: the probing session and the transfers, driven by JSON lines on standard input, reporting on
// standard output.
#include "command_loop.hpp"
#include "event_writer.hpp"
#include "line_reader.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <unistd.h>

int main() {
    // A closed output must show up as a failed write, not kill the process, so that the engine can
    // end quietly and close its session.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        engine::EventWriter writer(STDOUT_FILENO);
        engine::Engine engine([&writer](const engine::Event& event) { return writer.write(event); });
        engine::LineReader reader(STDIN_FILENO);
        for (;;) {
            if (!reader.ready()) {
                // Waiting for the next line, the engine still looks after its transfers.
                pollfd input{STDIN_FILENO, POLLIN, 0};
                const int got = ::poll(&input, 1, engine::Engine::idle_wait_milliseconds);
                if (got == 0 || (got < 0 && errno == EINTR)) {
                    engine.tick();
                    continue;
                }
            }
            auto line = reader.next();
            if (!line) break;
            if (engine.handle_line(*line) == engine::Next::stop) break;
            if (writer.closed()) break;
            engine.tick();
        }
        engine.finish();
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tolvane-engine: unexpected failure: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "tolvane-engine: unexpected failure\n");
    }
    return 1;
}
