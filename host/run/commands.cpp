// Every command the page can call, one row each: its name, where it runs, its handler, and the names
// of the handler's arguments in order (their types are the handler's parameter types). A handler only
// picks the shared state it needs and calls its module; the page's mirror of this table lives in
// page/src/host/commands.ts.
#include "commands.hpp"

#include <disk/disk.hpp>
#include <locks/locks.hpp>
#include <net/get.hpp>
#include <net/local.hpp>
#include <net/stun.hpp>
#include <paths/paths.hpp>

namespace run {

namespace {

plinth::Result<paths::Paths> paths_status(Context& context) {
    return paths::status(context.states.get<paths::Paths>());
}

plinth::Result<std::vector<net::Interface>> net_interfaces(Context&) { return net::interfaces(); }

plinth::Result<std::vector<std::string>> net_resolve(Context&, std::string name) { return net::resolve(name); }

plinth::Result<net::Bindings> net_stun(Context&, std::vector<std::string> servers, std::uint8_t family,
                                       std::uint16_t port, std::uint64_t seconds) {
    return net::stun(servers, family, port, seconds);
}

plinth::Result<std::string> net_local(Context&, IpAddress toward) { return net::local(toward.text); }

// Certificates are always checked against the system's store here; no caller can widen that.
plinth::Result<std::string> net_get(Context&, std::string url, std::uint64_t limit, std::uint64_t seconds,
                                    std::optional<std::string> save) {
    return net::get({std::move(url), limit, seconds, std::move(save)});
}

plinth::Result<void> lock_release(Context& context, std::string path) {
    context.states.get<locks::Locks>().release(path);
    return {};
}

plinth::Result<std::string> lock_take(Context& context, std::string path) {
    return context.states.get<locks::Locks>().take(path);
}

plinth::Result<disk::Access> disk_access(Context&, std::string path) { return disk::access(path); }

plinth::Result<std::uint64_t> disk_space(Context&, std::string path) { return disk::space(path); }

plinth::Result<void> disk_rmtree(Context&, std::string path) { return disk::rmtree(path); }

plinth::Result<void> disk_copy(Context&, std::string source, std::string destination) {
    return disk::copy(source, destination);
}

plinth::Result<void> disk_hide(Context&, std::string path) { return disk::hide(path); }

plinth::Result<void> disk_mkdir(Context&, std::string path) { return disk::mkdir(path); }

plinth::Result<void> disk_write(Context&, std::string path, std::vector<std::uint8_t> data) {
    return disk::write(path, data);
}

plinth::Result<Bytes> disk_read(Context&, std::string path) {
    auto bytes = disk::read(path);
    if (!bytes.ok()) return std::move(bytes).take_error();
    return Bytes{std::move(bytes).value()};
}

plinth::Result<disk::FileStat> disk_stat(Context&, std::string path) { return disk::stat(path); }

plinth::Result<std::vector<disk::DirEntry>> disk_readdir(Context&, std::string path) { return disk::readdir(path); }

}  // namespace

const Table& commands() {
    static const Table table{
        command("net_interfaces", Runs::pool, net_interfaces),
        command("net_resolve", Runs::pool, net_resolve, "name"),
        command("net_stun", Runs::pool, net_stun, "servers", "family", "port", "seconds"),
        command("net_local", Runs::pool, net_local, "toward"),
        command("net_get", Runs::pool, net_get, "url", "limit", "seconds", "save"),
        command("paths_status", Runs::main, paths_status),
        command("lock_release", Runs::pool, lock_release, "path"),
        command("lock_take", Runs::pool, lock_take, "path"),
        command("disk_access", Runs::pool, disk_access, "path"),
        command("disk_space", Runs::pool, disk_space, "path"),
        command("disk_rmtree", Runs::pool, disk_rmtree, "path"),
        command("disk_copy", Runs::pool, disk_copy, "source", "destination"),
        command("disk_hide", Runs::pool, disk_hide, "path"),
        command("disk_mkdir", Runs::pool, disk_mkdir, "path"),
        command("disk_write", Runs::pool, disk_write, "path", "data"),
        command("disk_read", Runs::pool, disk_read, "path"),
        command("disk_stat", Runs::pool, disk_stat, "path"),
        command("disk_readdir", Runs::pool, disk_readdir, "path"),
    };
    return table;
}

}  // namespace run
