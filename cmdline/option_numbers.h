// SPDX-License-Identifier: MIT
// The numbers command lines take, and the ranges orbitrel-export and orbitrel-saver share.
#ifndef ORBITREL_CMDLINE_OPTION_NUMBERS_H
#define ORBITREL_CMDLINE_OPTION_NUMBERS_H

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

/// The least and the largest value an option takes, both included.
struct OptionRange {
    uint64_t least, most;
};
// The seed is the generator's 32 bits. A frequency of 0 would stop a coordinate (and all three
// 0 the time step, which divides by the largest); above 99 one period is over 4000 frames and
// the figure a tangle.
inline constexpr OptionRange kSeedRange{0, UINT32_MAX};
inline constexpr OptionRange kFrequencyRange{1, 99};

/// A whole number in the range, digits only (in the base given): no sign, space or point. Read
/// as unsigned 64 bits whatever the width of long, and refused when it does not fit.
inline std::optional<uint64_t> wholeNumber(std::string_view text, OptionRange range,
                                           int base = 10) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || stop != end || value < range.least || value > range.most)
        return std::nullopt;
    return value;
}

/// Three whole numbers in the range, separated by commas.
inline std::optional<std::array<int, 3>> threeNumbers(std::string_view text, OptionRange range) {
    std::array<int, 3> numbers;
    for (size_t i = 0; i < numbers.size(); i++) {
        const size_t comma = i + 1 < numbers.size() ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const std::optional<uint64_t> n = wholeNumber(text.substr(0, comma), range);
        if (!n) return std::nullopt;
        numbers[i] = static_cast<int>(*n);
        text.remove_prefix(std::min(text.size(), comma + 1));
    }
    return numbers;
}

#endif
