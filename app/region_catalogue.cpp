#include "app/region_catalogue.h"

namespace kestrova {

// Beacon host names: the family returned by the game platform's beacon list,
// except australiasoutheast, which is only published in the sibling family.
const std::string_view RegionCatalogue =
    "default|自动|127.0.0.1\r\n"
    "eastus|美国弗吉尼亚|pfmsqosprod2-0.eastus.cloudapp.azure.com\r\n"
    "centralus|美国爱荷华|pfmsqosprod2-0.centralus.cloudapp.azure.com\r\n"
    "southcentralus|美国德克萨斯|pfmsqosprod2-0.southcentralus.cloudapp.azure.com\r\n"
    "westus|美国加利福尼亚|pfmsqosprod2-0.westus.cloudapp.azure.com\r\n"
    "brazilsouth|巴西圣保罗|pfmsqosprod2-0.brazilsouth.cloudapp.azure.com\r\n"
    "northeurope|爱尔兰都柏林|pfmsqosprod2-0.northeurope.cloudapp.azure.com\r\n"
    "westeurope|荷兰阿姆斯特丹|pfmsqosprod2-0.westeurope.cloudapp.azure.com\r\n"
    "southafricanorth|南非|pfmsqosprod2-0.southafricanorth.cloudapp.azure.com\r\n"
    "eastasia|中国香港|pfmsqosprod2-0.eastasia.cloudapp.azure.com\r\n"
    "southeastasia|新加坡|pfmsqosprod2-0.southeastasia.cloudapp.azure.com\r\n"
    "australiaeast|澳洲悉尼|pfmsqosprod2-0.australiaeast.cloudapp.azure.com\r\n"
    "australiasoutheast|澳洲墨尔本|mpsqosprod.australiasoutheast.cloudapp.azure.com\r\n"
    "japanwest|日本东京|pfmsqosprod2-0.japanwest.cloudapp.azure.com";

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty()) pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

std::vector<RegionEntry> ParseRegionCatalogue() {
    std::vector<RegionEntry> rows;
    for (const std::string& line : SplitText(RegionCatalogue, "\r\n")) {
        std::vector<std::string> fields = SplitText(line, "|");
        // A short row would leave fields empty; the catalogue has none.
        fields.resize(3);
        rows.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
    }
    return rows;
}

}  // namespace kestrova
