// SPDX-License-Identifier: MIT
/// \file
/// fmt formatters for cVector3, cMatrix3 and cSpin: fmt::format("{}", v) gives the text that
/// `std::cout << v` writes (the numbers alone, separated by single spaces, at most 6 significant
/// digits). Width, fill and alignment apply to that text as a whole, as to a string: "{:>30}"
/// aligns it.
/// Include this header where fmt (version 9 or later, Debian's libfmt-dev) is available; the
/// library itself needs no fmt.
#ifndef ORBITREL_VECTORMATRIX_FMT_H
#define ORBITREL_VECTORMATRIX_FMT_H

#include <vectormatrix.h>

#include <fmt/ostream.h>

/// fmt's own namespace, where its formatters are specialized.
namespace fmt {

/// Formats a vector as its stream text.
template <>
struct formatter<cVector3> : ostream_formatter {};
/// Formats a matrix as its stream text: its 16 elements row by row.
template <>
struct formatter<cMatrix3> : ostream_formatter {};
/// Formats a spin as its stream text: angle, axis and dimension.
template <>
struct formatter<cSpin> : ostream_formatter {};

}  // namespace fmt

#endif
