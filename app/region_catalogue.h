// The fixed catalogue of matchmaking regions and the splitter that cuts it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct RegionEntry {
    std::string code;       // lower-case ASCII region code
    std::string location;   // Chinese display name
    std::string probeHost;  // host of the region's quality-of-service beacon
};

// Fourteen rows separated by CR LF, three fields separated by "|", no CR LF
// after the last row.
extern const std::string_view RegionCatalogue;

// Cuts text at every separator. Every separator ends the piece before it,
// even an empty one; what follows the last separator is a piece only when it
// is not empty; an empty text gives no pieces. Texts are UTF-8, whose
// multi-byte characters never contain an ASCII byte, so an ASCII separator is
// never found inside a character.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// The catalogue's rows in order; the caller owns the list.
std::vector<RegionEntry> ParseRegionCatalogue();

}  // namespace kestrova
