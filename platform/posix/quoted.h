#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A name or path as the operator's messages show it: between « and », with each control
// character (a line end, a tab, an escape) written as \xNN, so that no name can break a message
// into lines or drive a terminal.
std::string Quoted(std::string_view text);
inline std::string Quoted(const char* text) { return Quoted(std::string_view(text)); }
inline std::string Quoted(const std::string& text) { return Quoted(std::string_view(text)); }
inline std::string Quoted(const std::filesystem::path& path) {
    return Quoted(std::string_view(path.native()));
}

} // namespace platform
