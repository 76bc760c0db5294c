// Writing to a file descriptor in full. A write may take only part of the bytes, or be cut short by
// a signal; every writer of files and pipes in the host needs the same loop around it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace plinth {

// Writes every byte. False on failure, with errno saying why, as the system call itself would.
bool write_all(int fd, std::string_view bytes);
bool write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace plinth
