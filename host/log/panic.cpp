/*
 * Builds a panic's log line, logs it and either throws Panic or aborts at once. A terminate
 * handler logs any uncaught exception other than Panic, then calls the handler installed before it
 * and aborts.
 */
#include "panic.hpp"

#include "log.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace host::log {

namespace {

std::terminate_handler earlier = nullptr;

void on_terminate() {
    // A Panic was logged where it was raised; anything else is logged here, as one line.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            // Rethrowing is the only way to learn the type behind an exception_ptr. A Panic is
            // caught and dropped because panic already logged it.
            std::rethrow_exception(current);
        } catch (const Panic&) {
        } catch (const std::exception& e) {
            host(std::string("panic at an uncaught exception: ") + e.what());
        } catch (...) {
            host("panic at an uncaught exception: ");
        }
    }
    if (earlier != nullptr) earlier();
    std::abort();
}

}  // namespace

std::string panic_line(std::string_view message, const std::source_location& where) {
    return "panic at " + std::string(where.file_name()) + ":" + std::to_string(where.line()) + ": " +
           std::string(message);
}

void panic(std::string_view message, const std::source_location& where) {
    std::string line = panic_line(message, where);
    host(line);
    throw Panic(std::string(message));
}

void fatal(std::string_view message, const std::source_location& where) {
    std::string line = panic_line(message, where);
    host(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::abort();
}

void log_panics() {
    std::terminate_handler before = std::set_terminate(on_terminate);
    // The comparison keeps a second call from recording on_terminate as the earlier handler, which
    // would make it call itself.
    if (before != on_terminate) earlier = before;
}

}  // namespace host::log
