/*
 * Turns a name into an upper-case key for comparing names. FoldCase walks the text one character
 * at a time: Decode yields a code and moves the position on, and Encode appends the result. Bytes
 * that form no character travel as codes from kLoneByte up, which lets them through unfolded.
 */
#include "copy/name_folding.h"

#include <cwctype>
#include <locale.h>

namespace platform {
namespace {

// The letters' upper case as Unicode defines it, whatever the process's own locale is.
locale_t UnicodeLocale() {
    // Made on the first call and kept for the life of the process. Where the system has no such
    // locale this is null, and FoldCase then folds only a to z.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// A byte that does not start a valid UTF-8 character stands for itself, out of Unicode's range.
constexpr char32_t kLoneByte = 0x110000;

// Decodes one UTF-8 character at `at`.
char32_t Decode(std::string_view text, std::size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const int length = byte < 0x80         ? 1
                       : (byte >> 5) == 6  ? 2
                       : (byte >> 4) == 14 ? 3
                       : (byte >> 3) == 30 ? 4
                                           : 0;
    // Covers ASCII, stray continuation bytes and a character cut off by the end of the text. One
    // byte is consumed, so decoding resumes at the very next one.
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return byte < 0x80 ? byte : kLoneByte + byte;
    }
    // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) |
    // 0x29 gives 0xE9.
    char32_t code = byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next >> 6) != 2) {
            ++at;
            return kLoneByte + byte;
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += length;
    return code;
}

void Encode(char32_t code, std::string& out) {
    if (code >= kLoneByte) {
        out += static_cast<char>(code - kLoneByte);
    } else if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string FoldCase(std::string_view name, bool unicode) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const char32_t code = Decode(name, at);
        // Plain arithmetic, so ASCII folds alike in both modes and needs no locale.
        if (code < 0x80)
            folded += static_cast<char>(code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code);
        else if (unicode && code < kLoneByte && UnicodeLocale() != locale_t{})
            Encode(static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code), UnicodeLocale())), folded);
        else
            Encode(code, folded);
    }
    return folded;
}

} // namespace platform
