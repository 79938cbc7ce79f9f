#include <array>

#include "framework/language.h"
#include "tvcontrol/scan_tables/region_table.h"

namespace zvmp {
namespace {

struct CountryRow {
  uint32_t code;
  std::u16string_view name;
};

constexpr CountryRow kDvbtCountries[] = {
    {0, u"All"},
    {7, u"Russia"},
    {20, u"Egypt"},
    {27, u"South Africa"},
    {30, u"Greece"},
    {31, u"Netherlands"},
    {32, u"Belgium"},
    {33, u"France"},
    {34, u"Spain"},
    {36, u"Hungary"},
    {39, u"Italy"},
    {40, u"Romania"},
    {41, u"Switzerland"},
    {43, u"Austria"},
    {44, u"United Kingdom"},
    {45, u"Denmark"},
    {46, u"Sweden"},
    {47, u"Norway"},
    {48, u"Poland"},
    {49, u"Germany"},
    {54, u"Argentina"},
    {57, u"Colombia"},
    {60, u"Malaysia"},
    {61, u"Australia"},
    {62, u"Indonesia"},
    {63, u"Philippines"},
    {64, u"New Zealand"},
    {65, u"Singapore"},
    {66, u"Thailand"},
    {84, u"Vietnam"},
    {86, u"China"},
    {90, u"Turkey"},
    {91, u"India"},
    {94, u"Sri Lanka"},
    {95, u"Burma"},
    {98, u"Iran"},
    {212, u"Morocco"},
    {216, u"Tunisia"},
    {230, u"Mauritius"},
    {238, u"Cape Verde"},
    {254, u"Kenya"},
    {264, u"Namibia"},
    {298, u"Faroe Islands"},
    {299, u"Greenland"},
    {351, u"Portugal"},
    {352, u"Luxembourg"},
    {353, u"Ireland"},
    {354, u"Iceland"},
    {355, u"Albania"},
    {356, u"Malta"},
    {357, u"Cyprus"},
    {358, u"Finland"},
    {359, u"Bulgaria"},
    {370, u"Lithuania"},
    {371, u"Latvia"},
    {372, u"Estonia"},
    {375, u"Belarus"},
    {376, u"Andorra"},
    {380, u"Ukraine"},
    {381, u"Serbia"},
    {382, u"Montenegro"},
    {385, u"Croatia"},
    {386, u"Slovenia"},
    {387, u"Bosnia and Herzegovina"},
    {389, u"Republic of Macedonia"},
    {420, u"Czech Republic"},
    {421, u"Slovakia"},
    {598, u"Uruguay"},
    {880, u"Saudi Arabia"},
    {971, u"United Arab Emirates"},
    {972, u"Israel"},
    {10001, u"Europe"},
};

// Unused places in a row are zero.
using RangeRow = std::array<FrequencyRange, 4>;
constexpr RangeRow kVhfAndUhf = {{{177500, 226500, 7000}, {474000, 858000, 8000}}};

constexpr struct {
  uint32_t id;
  uint32_t country;
  std::u16string_view name;
  RangeRow ranges;
} kDvbtRegions[] = {
    {0,
     0,
     u"All",
     {{{474000, 858000, 8000}, {473000, 803000, 6000}, {474000, 858000, 7000}, {178000, 227000, 7000}}}},
    {1, 86, u"All", {{{474000, 858000, 8000}}}},
    {2, 86, u"Shanghai", {{{474000, 858000, 8000}}}},
    {3, 86, u"Taiwan", {{{473000, 803000, 6000}}}},
    {4, 91, u"All", kVhfAndUhf},
    {5, 62, u"All", kVhfAndUhf},
    {6, 98, u"All", kVhfAndUhf},
    {7, 972, u"All", kVhfAndUhf},
    {8, 60, u"All", kVhfAndUhf},
    {9, 95, u"All", kVhfAndUhf},
    {10, 63, u"All", kVhfAndUhf},
    {11, 65, u"All", kVhfAndUhf},
    {12, 880, u"All", kVhfAndUhf},
    {13, 94, u"All", kVhfAndUhf},
    {14, 66, u"All", kVhfAndUhf},
    {15, 84, u"All", kVhfAndUhf},
    {16, 971, u"All", kVhfAndUhf},
    {17, 61, u"All", {{{474000, 858000, 7000}, {178000, 227000, 7000}}}},
    {18, 61, u"Brisbane", {{{177500, 585500, 7000}}}},
    {19, 61, u"Sydney", {{{171500, 578500, 7000}}}},
    {20, 64, u"All", {{{502000, 806000, 8000}}}},
    {21, 34, u"All", kVhfAndUhf},
    {22, 34, u"Madrid", {{{618000, 858000, 8000}}}},
    {23, 45, u"All", kVhfAndUhf},
    {24, 45, u"Copenhagen", {{{482000, 834000, 8000}}}},
    {25, 358, u"All", kVhfAndUhf},
    {26, 358, u"Helsinki", {{{562000, 674000, 8000}}}},
    {27, 33, u"All", kVhfAndUhf},
    {28, 33, u"Paris", {{{474000, 602000, 8000}}}},
    {29, 49, u"All", kVhfAndUhf},
    {30, 39, u"All", kVhfAndUhf},
    {31, 39, u"Rome", {{{538000, 810000, 8000}}}},
    {32, 31, u"All", kVhfAndUhf},
    {33, 46, u"All", kVhfAndUhf},
    {34, 46, u"Stockholm", {{{514000, 778000, 8000}}}},
    {35, 44, u"All", kVhfAndUhf},
    {36, 44, u"Birmingham", {{{634000, 746000, 8000}}}},
    {37, 44, u"London", {{{482000, 578000, 8000}}}},
    {38, 90, u"All", kVhfAndUhf},
    {39, 355, u"All", {{{802000, 858000, 8000}}}},
    {40, 376, u"All", kVhfAndUhf},
    {41, 43, u"All", kVhfAndUhf},
    {42, 32, u"All", kVhfAndUhf},
    {43, 387, u"All", kVhfAndUhf},
    {44, 359, u"All", kVhfAndUhf},
    {45, 375, u"All", kVhfAndUhf},
    {46, 385, u"All", {{{178000, 226000, 8000}, {474000, 858000, 8000}}}},
    {47, 420, u"All", kVhfAndUhf},
    {48, 357, u"All", kVhfAndUhf},
    {49, 298, u"All", kVhfAndUhf},
    {50, 299, u"All", kVhfAndUhf},
    {51, 372, u"All", kVhfAndUhf},
    {52, 30, u"All", kVhfAndUhf},
    {53, 36, u"All", kVhfAndUhf},
    {54, 354, u"All", kVhfAndUhf},
    {55, 353, u"All", kVhfAndUhf},
    {56, 371, u"All", kVhfAndUhf},
    {57, 370, u"All", kVhfAndUhf},
    {58, 352, u"All", kVhfAndUhf},
    {59, 389, u"All", kVhfAndUhf},
    {60, 356, u"All", kVhfAndUhf},
    {61, 382, u"All", kVhfAndUhf},
    {62, 47, u"All", kVhfAndUhf},
    {63, 48, u"All", kVhfAndUhf},
    {64, 351, u"All", kVhfAndUhf},
    {65, 40, u"All", kVhfAndUhf},
    {66, 7, u"All", kVhfAndUhf},
    {67, 421, u"All", kVhfAndUhf},
    {68, 381, u"All", kVhfAndUhf},
    {69, 386, u"All", kVhfAndUhf},
    {70, 41, u"All", kVhfAndUhf},
    {71, 380, u"All", kVhfAndUhf},
    {72, 54, u"All", kVhfAndUhf},
    {73, 57, u"All", kVhfAndUhf},
    {74, 598, u"All", kVhfAndUhf},
    {75, 238, u"All", kVhfAndUhf},
    {76, 20, u"All", kVhfAndUhf},
    {77, 254, u"All", kVhfAndUhf},
    {78, 230, u"All", kVhfAndUhf},
    {79, 212, u"All", kVhfAndUhf},
    {80, 264, u"All", kVhfAndUhf},
    {81, 27, u"All", kVhfAndUhf},
    {82, 216, u"All", kVhfAndUhf},
    {83, 10001, u"All", kVhfAndUhf},
};

constexpr struct {
  uint32_t id;
  std::u16string_view name;
  std::array<uint8_t, 10> channels;
} kJapaneseRegions[] = {
    {10, u"札幌", {19, 13, 15, 21, 23, 28, 25}},
    {11, u"函館", {19, 13, 15, 21, 23, 28, 25}},
    {12, u"旭川", {19, 13, 15, 21, 23, 28, 25}},
    {14, u"釧路", {19, 13, 15, 21, 23, 28, 25}},
    {15, u"北見", {19, 13, 15, 21, 23, 28, 25}},
    {16, u"室蘭", {19, 13, 15, 21, 23, 28, 25}},
    {13, u"帯広", {19, 13, 15, 21, 23, 28, 25}},
    {22, u"青森", {28, 13, 15, 32, 30}},
    {18, u"秋田", {15, 13, 17, 29, 21}},
    {20, u"岩手", {14, 13, 18, 22, 16, 20}},
    {17, u"宫城", {19, 13, 17, 24, 28, 21}},
    {19, u"山形", {14, 13, 16, 18, 20, 22}},
    {21, u"福島", {15, 14, 27, 29, 26, 25}},
    {23, u"東京", {27, 26, 25, 24, 22, 23, 20, 23, 18}},
    {24, u"神奈川", {27, 26, 18, 25, 24, 22, 23, 21, 20, 28}},
    {29, u"埼玉", {27, 26, 32, 25, 24, 22, 23, 21, 20, 28}},
    {27, u"千葉", {27, 26, 30, 25, 24, 22, 23, 21, 20, 28}},
    {26, u"茨城", {20, 13, 14, 17, 15, 18, 19, 28}},
    {28, u"栃木", {47, 39, 29, 34, 17, 15, 18, 35, 28}},
    {25, u"群馬", {37, 39, 19, 33, 43, 36, 45, 42, 28}},
    {32, u"山梨", {21, 23, 25, 27}},
    {34, u"石川", {15, 13, 17, 23, 14, 16}},
    {37, u"富山", {28, 24, 27, 22, 18}},
    {36, u"福井", {19, 21, 20, 22}},
    {31, u"新潟", {15, 13, 26, 23, 17, 19}},
    {30, u"長野", {17, 13, 14, 18, 16, 15}},
    {33, u"愛知", {21, 13, 20, 19, 18, 22, 23}},
    {39, u"岐阜", {21, 13, 29, 19, 18, 22, 30, 23}},
    {38, u"三重", {21, 44, 28, 19, 18, 22, 27, 23}},
    {35, u"静岡", {20, 13, 19, 18, 15, 17}},
    {40, u"大阪", {24, 13, 16, 15, 18, 17, 14}},
    {42, u"兵庫", {22, 13, 26, 16, 15, 17, 14}},
    {41, u"京都", {25, 13, 16, 23, 15, 18, 17, 14}},
    {45, u"滋賀", {26, 13, 20, 16, 23, 15, 17, 14}},
    {44, u"奈良", {31, 13, 16, 15, 18, 17, 29, 14}},
    {43, u"和歌山", {23, 13, 16, 20, 15, 17, 14}},
    {49, u"鳥取", {38, 20, 29, 31, 36}},
    {48, u"島根", {41, 19, 21, 45, 43}},
    {47, u"岡山", {32, 45, 20, 30, 21, 18, 27}},
    {46, u"広島", {14, 15, 18, 19, 22, 23}},
    {50, u"山口", {16, 13, 18, 20, 26}},
    {53, u"徳島", {31, 40, 34}},
    {52, u"香川", {24, 13, 15, 17, 21, 18, 27}},
    {51, u"愛媛", {16, 13, 20, 17, 21, 27}},
    {54, u"高知", {15, 13, 17, 19, 21}},
    {55, u"福岡", {31, 22, 28, 30, 32, 26, 34}},
    {61, u"佐賀", {33, 25, 44}},
    {57, u"長崎", {15, 13, 14, 18, 19, 20}},
    {56, u"熊本", {28, 24, 41, 47, 49, 42}},
    {60, u"大分", {15, 14, 22, 34, 32}},
    {59, u"宮崎", {14, 13, 16, 15}},
    {58, u"鹿児島", {40, 18, 34, 29, 36, 42}},
    {62, u"沖縄", {17, 13, 14, 16, 15}},
};

RegionTable DvbtTable() {
  RegionTable table;
  for (const auto& [code, name] : kDvbtCountries) table.countries.push_back({code, std::u16string(name)});
  for (const auto& [id, country, name, ranges] : kDvbtRegions) {
    const auto* unused = std::ranges::find(ranges, 0u, &FrequencyRange::step);
    table.regions.push_back({id, country, std::u16string(name), {ranges.begin(), unused}});
  }
  return table;
}

RegionTable IsdbtTable() {
  RegionTable table = {.countries = {{kCountryJapan, u"日本"}}};
  for (const auto& [id, name, channels] : kJapaneseRegions) {
    RegionRecord& region = table.regions.emplace_back(RegionRecord{id, kCountryJapan, std::u16string(name)});
    for (const uint32_t channel : channels) {
      const uint32_t frequency = IsdbtFrequencyOf(channel);
      if (channel != 0) region.ranges.push_back({frequency, frequency, kIsdbtChannelWidthKhz});
    }
  }
  return table;
}

}  // namespace

RegionTable BuiltInRegionTable(DtvType type) { return type == DtvType::kIsdbt ? IsdbtTable() : DvbtTable(); }

}  // namespace zvmp
