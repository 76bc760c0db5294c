// Cutting the engine's input into lines: read as bytes, split at line feeds, and a last line
// without a line feed still counts.
#pragma once

#include <optional>
#include <string>

namespace engine {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its line feed, or nothing at end of input (or a read error, which the
    // engine treats the same way: nobody is left to send it commands).
    std::optional<std::string> next();

    // Whether next() can answer without reading: a whole line is buffered, or the input has ended.
    bool ready() const;

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
};

}  // namespace engine
