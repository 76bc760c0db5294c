/*
 * Builds the identity strings the engine reports: version_numbers splits a dotted version into
 * three integers with piece_number, peer_fingerprint passes those to libtorrent's fingerprint
 * generator, and client_name joins the name, the version and the linked libtorrent version.
 */
#include "identity.hpp"

#include <libtorrent/fingerprint.hpp>
#include <libtorrent/version.hpp>

#include <charconv>

namespace engine {

namespace {

// Answers 0 for an empty piece or any non-digit, so a sign as in "+1" or a suffix as in "3-beta"
// also counts as 0.
int piece_number(std::string_view piece) {
    if (piece.empty()) return 0;
    for (char c : piece)
        if (c < '0' || c > '9') return 0;
    int number = 0;
    // Digits beyond what an int holds count as 0 too, rather than wrapping around.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    return error == std::errc() && end == piece.data() + piece.size() ? number : 0;
}

}  // namespace

std::array<int, 3> version_numbers(std::string_view version) {
    std::array<int, 3> numbers{0, 0, 0};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const auto dot = version.find('.');
        numbers[index] = piece_number(version.substr(0, dot));
        // With no dot left, substr(0, npos) has taken the whole rest, so the loop stops and later
        // slots keep their 0.
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

std::string client_name(std::string_view name, std::string_view version) {
    return std::string(name) + "/" + std::string(version) + " libtorrent/" + lt::version();
}

std::string peer_fingerprint(std::string_view version) {
    const auto [major, minor, revision] = version_numbers(version);
    return lt::generate_fingerprint("QV", major, minor, revision, 0);
}

}  // namespace engine
