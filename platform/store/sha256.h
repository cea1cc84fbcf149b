#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Checksum = std::array<unsigned char, 32>;

// The SHA-256 of bytes given piece by piece, through OpenSSL's EVP interface.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, std::size_t length);
    // A hole of a sparse file, which reads as zeros.
    void AddZeros(std::uint64_t length);
    // The checksum; the object starts afresh.
    Checksum Finish();

private:
    struct Context;
    Context* context_;
};

// Lower-case hexadecimal, as `sha256sum` writes it.
std::string Hex(const Checksum& checksum);
// The checksum of 64 hexadecimal digits; false if the text is not one.
bool ParseHex(const std::string& text, Checksum& checksum);

} // namespace platform
