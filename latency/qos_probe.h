// The quality-of-service probe datagram and the hexadecimal reader that
// builds it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrova {

// Hex text of the 16-byte probe: two equal halves FF FF 01 02 03 04 00 00.
inline constexpr std::string_view kQosProbeText = "FFFF010203040000FFFF010203040000";

// The text read as a number in the radix, digits from "0123456789ABCDEF"
// (lower-case letters read as upper-case), built in double precision and cut
// toward zero at every step. A character outside the table counts as 0. A
// value outside the 32-bit range wraps modulo 2^32.
std::int32_t ParseRadixText(std::string_view text, int radix);

// One byte per pair of hex digits, left to right; an odd-length text gets a
// leading "0". Each byte is the low 8 bits of the pair's value.
std::vector<std::uint8_t> HexTextToBytes(std::string_view text);

// A fresh copy of the probe, built from kQosProbeText.
std::vector<std::uint8_t> QosProbe();

}  // namespace kestrova
