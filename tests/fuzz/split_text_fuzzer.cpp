// The catalogue splitter on any text and separator.
//
// Input: one byte giving the separator's length (0 to 3, low two bits), the
// separator, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/region_catalogue.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "split_text: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t sepLength = static_cast<std::uint8_t>(input[0]) & 3u;
    if (sepLength > size - 1) sepLength = size - 1;
    const std::string_view separator = input.substr(1, sepLength);
    const std::string_view text = input.substr(1 + sepLength);

    const auto pieces = kestrova::SplitText(text, separator);

    if (text.empty() && !pieces.empty()) Fail("an empty text gave pieces");
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(pieces[i]);
        if (!separator.empty() && pieces[i].find(separator) != std::string::npos) {
            Fail("a piece holds the separator");
        }
    }
    if (separator.empty()) {
        if (!text.empty() && (pieces.size() != 1 || pieces[0] != text)) {
            Fail("an empty separator must give the text whole");
        }
        return 0;
    }
    // Joined back, the pieces give the text, less at most one separator
    // that ended it: a separator at the end leaves no empty piece behind it.
    if (joined != text && joined + std::string(separator) != text) {
        Fail("the pieces do not join back to the text");
    }
    return 0;
}
