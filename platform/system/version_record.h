#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace platform {

// The four numbers of a file version, most significant first.
struct FileVersion {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t release;
    std::uint16_t build;
};

class VersionRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The full path of the running executable.
std::filesystem::path RunningExecutable();

// Reads the version record that the build wrote into the executable file. The file is outside
// input: a missing record, a truncated or malformed file all end in VersionRecordError.
FileVersion ReadFileVersion(const std::filesystem::path& executable);

} // namespace platform
