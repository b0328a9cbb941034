// The hexadecimal reader that builds the probe, on any text and radix.
//
// Input: one byte picking the radix for ParseRadixText (any int, see below),
// then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "latency/qos_probe.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "hex_text: %s\n", what);
    std::abort();
}

// The digit's place in "0123456789ABCDEF", lower case read as upper case;
// anything else is 0.
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Bytes: one per pair, the odd first digit standing alone.
    const auto bytes = kestrova::HexTextToBytes(text);
    if (bytes.size() != (text.size() + 1) / 2) Fail("wrong number of bytes");
    const std::size_t odd = text.size() % 2;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = 2 * i;  // index of the pair's second digit, less odd
        const unsigned high = (i == 0 && odd) ? 0 : DigitValue(text[at - odd]);
        const unsigned low = DigitValue(text[at + 1 - odd]);
        if (bytes[i] != ((high * 16 + low) & 0xFF)) Fail("a byte is not its pair's value");
    }

    // Any radix must be safe, including 0, negative and huge ones (they
    // leave the double range and must not reach an undefined conversion).
    static const int kRadixes[] = {2, 8, 10, 16, 0, 1, -1, -16, 36, 1 << 20, 2147483647, -2147483647 - 1};
    const int radix = kRadixes[data[0] % (sizeof kRadixes / sizeof kRadixes[0])];
    const std::int32_t parsed = kestrova::ParseRadixText(text, radix);

    // While the value stays under 2^53 the double arithmetic is exact, so it
    // must agree with integer arithmetic modulo 2^32.
    if (radix >= 2 && radix <= 16 && text.size() <= 13) {
        std::uint64_t exact = 0;
        for (const char c : text) exact = exact * static_cast<std::uint64_t>(radix) + DigitValue(c);
        if (exact < (std::uint64_t{1} << 53)) {
            const auto expected = static_cast<std::uint32_t>(exact);
            if (static_cast<std::uint32_t>(parsed) != expected) Fail("value differs from exact arithmetic");
        }
    }
    return 0;
}
