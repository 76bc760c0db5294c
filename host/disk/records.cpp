/*
 * Turns the three disk records into JSON objects whose keys keep the order written here
 * (ordered_json), each key named after its field.
 */
#include "disk.hpp"

namespace host::disk {

nlohmann::ordered_json FileStat::to_json() const {
    return {{"is_file", is_file}, {"is_dir", is_dir}, {"is_symlink", is_symlink}, {"size", size},
            {"atime", atime},     {"mtime", mtime},   {"ctime", ctime},           {"device", device}};
}

nlohmann::ordered_json Access::to_json() const {
    return {{"read", read}, {"write", write}, {"execute", execute}};
}

nlohmann::ordered_json DirEntry::to_json() const {
    return {{"name", name}, {"is_file", is_file}, {"is_dir", is_dir}, {"is_symlink", is_symlink}, {"size", size}};
}

}  // namespace host::disk
