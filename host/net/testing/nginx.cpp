/*
 * Starts nginx over TLS on a free loopback port for the tests. The constructor makes a folder, a
 * throwaway CA and a server certificate signed by it with openssl, writes a config filled in from
 * the template, starts nginx as a Child and waits until the port accepts TCP connections. Because
 * child_ is declared after folder_, nginx is stopped before its folder is removed, and the same
 * holds when the constructor throws after starting it.
 */
#include "nginx.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace host::net::testing {

namespace {

bool accepts(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return connected;
}

// Answers that a plain folder of files cannot give: a redirect that carries a body, headers
// followed by a stall, a stall before any header, and gzip bodies sent only to a client that
// announces gzip.
const char* config_template = R"(
load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;
daemon off;
master_process off;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log;
events { worker_connections 64; }
http {
    access_log off;
    client_body_temp_path @DIR@/temp/body;
    proxy_temp_path @DIR@/temp/proxy;
    fastcgi_temp_path @DIR@/temp/fastcgi;
    uwsgi_temp_path @DIR@/temp/uwsgi;
    scgi_temp_path @DIR@/temp/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:@PORT@ ssl;
        ssl_certificate @DIR@/server.pem;
        ssl_certificate_key @DIR@/server.key;
        root @DIR@/www;
        location = /redirect {
            echo_status 302;
            add_header Location /elsewhere always;
            echo -n "moved elsewhere";
        }
        location = /stall {
            echo -n "first part";
            echo_flush;
            echo_sleep 60;
            echo -n "never sent";
        }
        location = /silent {
            echo_sleep 60;
            echo -n "too late";
        }
        location /gz/ {
            if ($http_accept_encoding !~ gzip) { return 406; }
            gzip_static always;
        }
    }
}
)";

// Each search starts again at the beginning, so `to` must not contain `from`; every occurrence is
// replaced, such as each "@DIR@" in the template.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// port_ comes from free_port in the initializer, so the port is chosen before the config that
// names it is written.
Nginx::Nginx() : port_(free_port("127.0.0.1", false)) {
    const std::string dir = folder_.path();
    std::filesystem::create_directories(dir + "/www/gz");
    std::filesystem::create_directories(dir + "/temp");
    write_text(dir + "/server.ext", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
    std::string quiet = " >>" + dir + "/openssl.log 2>&1";
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The || chain stops at the first command that fails; each command appends its output to
    // openssl.log, which the error then carries.
    if (run("cd " + dir + " && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=tolvane-test-ca" + quiet) ||
        run("cd " + dir + " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1" + quiet) ||
        run("cd " + dir + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2" +
            " -extfile server.ext -out server.pem" + quiet)) {
        throw std::runtime_error("openssl failed: " + read_text(dir + "/openssl.log"));
    }
    write_text(dir + "/nginx.conf", replaced(replaced(config_template, "@DIR@", dir), "@PORT@", std::to_string(port_)));
    // -p makes the folder nginx's prefix; the config's daemon off and master_process off keep
    // nginx in the process Child started, so stopping that pid stops the server.
    child_.emplace(std::vector<std::string>{"nginx", "-p", dir, "-c", dir + "/nginx.conf"}, dir + "/output.txt");
    // About five seconds of tries 10 ms apart, left early when nginx has exited so that its logs
    // are reported at once.
    for (int i = 0; i < 500; ++i) {
        if (accepts(port_)) return;
        if (!child_->running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("nginx did not start: " + read_text(dir + "/output.txt") + read_text(dir + "/error.log"));
}

std::string Nginx::url(const std::string& path) const {
    // A path given with a leading slash ends up with two slashes after the port.
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace host::net::testing
