#include "tvcontrol/scan_tables/scan_tables.h"

#include <gmock/gmock.h>

#include "support/module_folder.h"

namespace zvmp {
namespace {

using ::testing::ElementsAre;
using ::testing::FieldsAre;

class ScanTablesTest : public ::testing::Test {
 protected:
  std::vector<std::u16string> Countries(int32_t room, HRESULT expected) {
    std::vector<ScanPlace> places(static_cast<size_t>(room));
    EXPECT_EQ(dvbt_.GetCountryList(&(count_ = room), places.data()), expected);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < std::min(room, count_); ++i) names.emplace_back(places[static_cast<size_t>(i)].name);
    return names;
  }

  test::TempModuleFolder folder_;
  ScanTables dvbt_{DtvType::kDvbt, u"ScanConfigDVBT.ini"};
  int32_t count_ = 0;
  ScanFrequencyRange ranges_[20] = {};
};

TEST_F(ScanTablesTest, ListsTheBuiltInCountriesByNameAfterAll) {
  EXPECT_THAT(Countries(4, S_FALSE), ElementsAre(u"All", u"Egypt", u"Russia", u"South Africa"));
  EXPECT_EQ(count_, 72);
  const auto all = Countries(80, S_OK);
  EXPECT_THAT(std::span(all).first(3), ElementsAre(u"All", u"Albania", u"Andorra"));
  EXPECT_EQ(all.back(), u"Vietnam");
}

TEST_F(ScanTablesTest, FindsTheBuiltInRegionsAndTheirRanges) {
  ScanPlace regions[3];
  EXPECT_EQ(dvbt_.GetRegionList(86, &(count_ = 3), regions), S_OK);
  EXPECT_EQ(std::u16string(regions[2].name), u"Taiwan");
  EXPECT_EQ(dvbt_.GetFrequencyRanges(86, regions[2].id, &(count_ = 20), ranges_), S_OK);
  EXPECT_EQ(count_, 1);
  EXPECT_THAT(ranges_[0], FieldsAre(473000, 803000, 6000, 0, 0, 0));
  EXPECT_EQ(dvbt_.GetFrequencyRanges(86, 4, &(count_ = 20), ranges_), E_FAIL);
  EXPECT_EQ(count_, 20);

  ScanTables isdbt(DtvType::kIsdbt, u"ScanConfigISDBT.ini");
  EXPECT_EQ(isdbt.GetFrequencyRanges(81, 23, &(count_ = 2), ranges_), S_FALSE);
  EXPECT_EQ(count_, 9);
  EXPECT_THAT(ranges_[0], FieldsAre(557143, 557143, 6000, 0, 0, 0));
  EXPECT_EQ(isdbt.GetFrequencyRanges(81, 0, &count_, ranges_), E_FAIL);
  EXPECT_EQ(count_, 0);
}

TEST_F(ScanTablesTest, AFileWithASectionReplacesTheBuiltInTable) {
  test::WriteFile(folder_ / "ScanConfigDVBT.ini", "CountryCode=1\n; [comment]\n[open\n");
  Countries(80, S_OK);
  EXPECT_EQ(count_, 72);

  test::WriteFile(folder_ / "ScanConfigDVBT.ini",
                  "\xEF\xBB\xBF[no ranges]\r\nCountryCode=2\r\nDTVType=1\r\nCountryName=Zeta\r\n"
                  "[a]\n CountryCode = 1 \nDTVType=1\nCountryName=\xC3\x85land\nRegionName=North\nNumOfRange=2\n"
                  "a=474000\nb=490000\nc=8000\nd=-125\ne=600000\nf=610000\n"
                  "[b]\nCountryCode=1\nDTVType=1\nCountryName=Other\nRegionID=9\nRegionName=South\nNumOfRange=99");
  EXPECT_THAT(Countries(80, S_OK), ElementsAre(u"Zeta", u"Åland"));
  EXPECT_EQ(dvbt_.GetFrequencyRanges(1, 0, &(count_ = 20), ranges_), S_OK);
  EXPECT_THAT(std::span(ranges_, 2),
              ElementsAre(FieldsAre(474000, 490000, 8000, 125, 1, 0), FieldsAre(600000, 610000, 0, 0, 0, 0)));
  EXPECT_EQ(dvbt_.GetFrequencyRanges(1, 9, &(count_ = 20), ranges_), S_OK);
  EXPECT_EQ(count_, 16);
  EXPECT_EQ(dvbt_.GetFrequencyRanges(2, 0, &count_, ranges_), E_FAIL);
}

}  // namespace
}  // namespace zvmp
