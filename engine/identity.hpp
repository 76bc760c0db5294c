// The identity the engine shows to peers and trackers, worked out from the product's name and
// version that init stored.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {

// major, minor, revision: the version split at ".", padded with zeros to three pieces; a piece of
// anything but decimal digits counts as 0 (so "1.2.3-beta" gives 1, 2, 0).
std::array<int, 3> version_numbers(std::string_view version);

// "name/version libtorrent/<libtorrent version>"
std::string client_name(std::string_view name, std::string_view version);

// libtorrent's eight-character peer id prefix with the client code QV: "-QV0100-" for 0.1.0.
std::string peer_fingerprint(std::string_view version);

}  // namespace engine
