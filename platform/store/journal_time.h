#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A moment of the history as ISO 8601 with the local offset from UTC, "2026-12-13T22:10:05-03:00",
// which spreadsheets and scripts read without guessing the time zone. `seconds` since 1970.
std::string JournalTime(std::int64_t seconds);

// The moment a history's text names: ISO 8601 with an offset (or Z), or, as earlier versions wrote
// it, "13/12/2026 22:10:05" in local time. Nothing for any other text.
std::optional<std::int64_t> ParseJournalTime(std::string_view text);

} // namespace platform
