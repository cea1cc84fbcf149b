/*
 * Computes SHA-256 digests through OpenSSL and turns them to and from hexadecimal text. A digest
 * context is ready for bytes from construction on: Add feeds it, AddZeros feeds it zeros through
 * Add, and Finish takes the result and starts the same context again for the next message.
 * Failures of OpenSSL are thrown, while text that does not parse gives false.
 */
#include "store/sha256.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>

namespace platform {

struct Sha256::Context {
    EVP_MD_CTX* digest = nullptr;
};

namespace {

void Start(EVP_MD_CTX* digest) {
    if (EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 indisponível");
}

} // namespace

Sha256::Sha256() : context_(new Context{EVP_MD_CTX_new()}) {
    if (context_->digest == nullptr) {
        delete context_;
        throw std::bad_alloc();
    }
    Start(context_->digest);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_->digest);
    delete context_;
}

void Sha256::Add(const void* data, std::size_t length) {
    if (length > 0 && EVP_DigestUpdate(context_->digest, data, length) != 1)
        throw std::runtime_error("SHA-256 falhou");
}

void Sha256::AddZeros(std::uint64_t length) {
    // One shared block of 64 KiB serves every call: a hole of 150000 bytes goes in as 65536, 65536
    // and 18928.
    static const std::array<unsigned char, 1 << 16> zeros{};
    while (length > 0) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(length, zeros.size()));
        Add(zeros.data(), piece);
        length -= piece;
    }
}

Checksum Sha256::Finish() {
    Checksum checksum{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest, checksum.data(), &length) != 1 || length != checksum.size())
        throw std::runtime_error("SHA-256 falhou");
    // A finalised context takes no more bytes until it is initialised again.
    Start(context_->digest);
    return checksum;
}

std::string Hex(const Checksum& checksum) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const unsigned char byte : checksum) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

bool ParseHex(const std::string& text, Checksum& checksum) {
    if (text.size() != 64)
        return false;
    const auto value = [](char digit) {
        return digit >= '0' && digit <= '9'   ? digit - '0'
               : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                                              : -1;
    };
    // The digits "a7" give 10 << 4 | 7 = 167; upper case is refused, and a failure can leave
    // earlier bytes of the checksum overwritten.
    for (std::size_t i = 0; i < checksum.size(); ++i) {
        const int high = value(text[2 * i]);
        const int low = value(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        checksum[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

} // namespace platform
