#include <gtest/gtest.h>

#include <set>

#include "app/region_catalogue.h"

namespace kestrova {
namespace {

TEST(Catalogue, TextIsLaidOutAsRowsAndFields) {
    // CR LF between rows, none after the last, no bare LF anywhere.
    EXPECT_EQ(RegionCatalogue.substr(RegionCatalogue.size() - 2), "om");
    EXPECT_EQ(RegionCatalogue.find("\n\r"), std::string_view::npos);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < RegionCatalogue.size(); ++i) {
        if (RegionCatalogue[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(RegionCatalogue[i - 1], '\r') << "bare LF at " << i;
            ++lines;
        }
    }
    EXPECT_EQ(lines, 13u);
}

TEST(Catalogue, ParsesFourteenCompleteRegionsInOrder) {
    const std::vector<RegionEntry> rows = ParseRegionCatalogue();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.front().code, "default");
    EXPECT_EQ(rows.front().location, "自动");
    EXPECT_EQ(rows.front().probeHost, "127.0.0.1");
    EXPECT_EQ(rows.back().code, "japanwest");
    EXPECT_EQ(rows.back().location, "日本东京");

    const char* codes[] = {"default",     "eastus",           "centralus", "southcentralus", "westus",
                           "brazilsouth", "northeurope",      "westeurope", "southafricanorth",
                           "eastasia",    "southeastasia",    "australiaeast", "australiasoutheast",
                           "japanwest"};
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].code);
        EXPECT_EQ(rows[i].code, codes[i]);
        EXPECT_FALSE(rows[i].location.empty());
        EXPECT_FALSE(rows[i].probeHost.empty());
        EXPECT_TRUE(seen.insert(rows[i].code).second) << "duplicate code";
        for (char c : rows[i].code) EXPECT_TRUE(c >= 'a' && c <= 'z');
        if (i > 0) {
            // Every real region probes its own beacon by host name.
            EXPECT_NE(rows[i].probeHost.find("." + rows[i].code + ".cloudapp.azure.com"), std::string::npos);
        }
    }
    EXPECT_EQ(rows[1].location, "美国弗吉尼亚");
    EXPECT_EQ(rows[12].probeHost, "mpsqosprod.australiasoutheast.cloudapp.azure.com");
}

TEST(Catalogue, ParseHandsOutAFreshListEachCall) {
    std::vector<RegionEntry> first = ParseRegionCatalogue();
    first[0].code = "changed";
    EXPECT_EQ(ParseRegionCatalogue()[0].code, "default");
}

TEST(SplitText, FollowsTheSplitRules) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a|b", {"a", "b"}},
        {"a||b", {"a", "", "b"}},
        {"|b", {"", "b"}},
        {"a|", {"a"}},
        {"", {}},
        {"|", {""}},
        {"||", {"", ""}},
        // A location ending in a multi-byte character right before the
        // separator, and characters whose bytes are all high: never cut.
        {"中国香港|x", {"中国香港", "x"}},
        {"丨|丨", {"丨", "丨"}},  // U+4E28 looks like "|" but is E4 B8 A8
        {"香|港|", {"香", "港"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, "|"), c.pieces);
    }
}

TEST(SplitText, CutsAtCrLfOnly) {
    EXPECT_EQ(SplitText("a\r\nb\r\n", "\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitText("a\nb\rc", "\r\n"), (std::vector<std::string>{"a\nb\rc"}));
    EXPECT_EQ(SplitText("\r\n\r\nx", "\r\n"), (std::vector<std::string>{"", "", "x"}));
}

}  // namespace
}  // namespace kestrova
