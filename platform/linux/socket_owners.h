// Which process holds each socket: one pass over the descriptors of every process.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace quorvex::platform {

// Socket inode → owning PID.
using SocketOwners = std::unordered_map<std::uint64_t, std::uint32_t>;

// `owners` holds the wanted inodes, each mapped to 0. Walks `procRoot`/<pid>/fd/* (procRoot is
// "/proc" outside tests) in ascending PID order and gives each wanted inode the first PID found
// with a descriptor "socket:[inode]" for it, so a socket shared by several processes always goes
// to the lowest PID. Inodes of processes this user cannot inspect stay 0.
void FindSocketOwners(const std::string& procRoot, SocketOwners& owners);

}  // namespace quorvex::platform
