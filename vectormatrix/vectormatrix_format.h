// SPDX-License-Identifier: MIT
/// \file
/// std::formatter for cVector3, cMatrix3 and cSpin, where the standard library has `<format>`:
/// std::format("{}", v) gives the text that `std::cout << v` writes, and width, fill and alignment
/// apply to that text as a whole, as to a string. With a library that lacks `<format>` (GCC 12's
/// libstdc++, Debian 12's default, has none; GCC 13's has it) this header declares nothing and
/// VECTORMATRIX_HAS_STD_FORMAT stays undefined; vectormatrix_fmt.h gives the same with fmt.
#ifndef ORBITREL_VECTORMATRIX_FORMAT_H
#define ORBITREL_VECTORMATRIX_FORMAT_H

#include <vectormatrix.h>

#if __has_include(<format>)
#include <format>
#endif

#if defined(__cpp_lib_format)
/// Defined when this header gives std::formatter specializations.
#define VECTORMATRIX_HAS_STD_FORMAT 1

#include <sstream>
#include <string>
#include <string_view>

namespace vectormatrix_detail {

/// A formatter that writes a value's stream text through the string formatter.
template <class Value>
struct StreamFormatter : std::formatter<std::string_view> {
    /// The value's stream text, formatted with the given options as a string.
    template <class Context>
    auto format(const Value& value, Context& context) const {
        std::ostringstream text;
        text << value;
        const std::string s = text.str();
        return std::formatter<std::string_view>::format(s, context);
    }
};

}  // namespace vectormatrix_detail

/// Formats a vector as its stream text.
template <>
struct std::formatter<cVector3> : vectormatrix_detail::StreamFormatter<cVector3> {};
/// Formats a matrix as its stream text: its 16 elements row by row.
template <>
struct std::formatter<cMatrix3> : vectormatrix_detail::StreamFormatter<cMatrix3> {};
/// Formats a spin as its stream text: angle, axis and dimension.
template <>
struct std::formatter<cSpin> : vectormatrix_detail::StreamFormatter<cSpin> {};

#endif

#endif
