#include "latency/qos_probe.h"

#include <cmath>
#include <string>

namespace kestrova {

namespace {
constexpr std::string_view kDigits = "0123456789ABCDEF";
}

std::int32_t ParseRadixText(std::string_view text, int radix) {
    double value = 0;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::size_t digit = kDigits.find(c);
        if (digit == std::string_view::npos) digit = 0;
        value = std::trunc(value * radix + static_cast<double>(digit));
    }
    if (!std::isfinite(value)) return 0;
    // Wrap into 32 bits without leaving the range where the conversion is
    // defined.
    double wrapped = std::fmod(value, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wrapped));
}

std::vector<std::uint8_t> HexTextToBytes(std::string_view text) {
    std::string digits;
    if (text.size() % 2 != 0) digits = "0";
    digits.append(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(ParseRadixText(std::string_view(digits).substr(i, 2), 16) & 0xFF));
    }
    return bytes;
}

std::vector<std::uint8_t> QosProbe() { return HexTextToBytes(kQosProbeText); }

}  // namespace kestrova
