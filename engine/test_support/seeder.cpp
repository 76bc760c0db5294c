// A seeding libtorrent peer for the swarm test: it seeds one torrent from a folder, listens on an
// address of its own, and reports on standard output:
//   listening <port>   once it listens
//   announced <peers>  after each tracker reply
// On standard input it takes "connect <address> <port>" to open a connection to that peer.
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: seeder <torrent> <folder> <address>\n");
        return 2;
    }
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, std::string(argv[3]) + ":0");
    // Announces and connections leave from the seeder's own address too, so that the tracker and
    // the engine see it there rather than at the loopback default 127.0.0.1.
    pack.set_str(lt::settings_pack::outgoing_interfaces, argv[3]);
    // Calls go out over TCP: the engine drops a uTP call for a torrent it does not have before
    // libtorrent reports it as an incoming connection.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_int(lt::settings_pack::alert_mask,
                 static_cast<int>(static_cast<std::uint32_t>(lt::alert_category::status |
                                                             lt::alert_category::tracker |
                                                             lt::alert_category::error |
                                                             lt::alert_category::connect |
                                                             lt::alert_category::peer)));
    lt::session session(lt::session_params(std::move(pack)));

    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(std::string(argv[1]));
    params.save_path = argv[2];
    lt::torrent_handle torrent = session.add_torrent(std::move(params));

    std::string input;
    for (;;) {
        session.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* alert : alerts) {
            if (auto* listen = lt::alert_cast<lt::listen_succeeded_alert>(alert)) {
                if (listen->socket_type == lt::socket_type_t::tcp)
                    std::cout << "listening " << listen->port << std::endl;
            } else if (auto* reply = lt::alert_cast<lt::tracker_reply_alert>(alert)) {
                std::cout << "announced " << reply->num_peers << std::endl;
            } else if (lt::alert_cast<lt::peer_connect_alert>(alert) ||
                       lt::alert_cast<lt::peer_disconnected_alert>(alert) ||
                       lt::alert_cast<lt::peer_error_alert>(alert) ||
                       lt::alert_cast<lt::tracker_error_alert>(alert) ||
                       lt::alert_cast<lt::torrent_error_alert>(alert)) {
                std::cerr << "seeder: " << alert->message() << std::endl;
            }
        }
        pollfd ready{0, POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) {
            char chunk[256];
            const ssize_t got = ::read(0, chunk, sizeof chunk);
            if (got <= 0) return 0;  // the test is done with us
            input.append(chunk, static_cast<std::size_t>(got));
            for (auto feed = input.find('\n'); feed != std::string::npos; feed = input.find('\n')) {
                std::istringstream words(input.substr(0, feed));
                input.erase(0, feed + 1);
                std::string verb, address;
                int port = 0;
                if (words >> verb >> address >> port && verb == "connect")
                    torrent.connect_peer(
                        lt::tcp::endpoint(lt::make_address(address), static_cast<std::uint16_t>(port)));
            }
        }
    }
}
