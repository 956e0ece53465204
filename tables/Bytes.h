#pragma once

// Little-endian fields of the table and index headers, and whole-block
// reads and writes at a file offset.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace tables::bytes {

inline std::uint16_t le16(const char* p)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) | (static_cast<std::uint8_t>(p[1]) << 8));
}

inline std::uint32_t le32(const char* p)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[0])) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[3])) << 24);
}

inline void put16(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads exactly length bytes. On failure err is errno, or 0 when the file
// ended first.
inline bool preadAll(int fd, char* buf, size_t length, off_t offset, int& err)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buf + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool pwriteAll(int fd, const char* buf, size_t length, off_t offset, int& err)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, buf + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace tables::bytes
