// Names that may stand for one species, and periods too thin for stable factors.
#include "tfactor/pipeline/tidy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(tidy_test, name_keys_and_possible_duplicates) {
  const std::vector<std::pair<const char*, const char*>> keys = {
      {"Quercus robur", "quercus robur"},
      {"quercus  robur", "quercus robur"},
      {"Quercus Robur", "quercus robur"},
      {"Quercus robur L.", "quercus robur"},
      {"Quercus robur (L.) Mill.", "quercus robur"},
      {"Quercus L.", "quercus"},
      {"Quercus robur subsp. robur", "quercus robur subsp. robur"},
      {"Quercus robur var. glabra Mill.", "quercus robur var. glabra"},
      {"\xC3\x89rable champ\xC3\xAAtre", "\xC3\xA9rable champ\xC3\xAAtre"},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(tf::name_key(name), key) << name;

  tf::Data d;
  for (const char* n : {"Quercus robur", "Carex pendula", "quercus robur", "Quercus robur L.",
                        "Quercus robur subsp. robur", "carex  pendula"})
    d.species.add(n);
  // The second number is the species and the third the period. Species 0 has two records, species
  // 2 and 5 one each, and the other names none.
  d.occ = {{0, 0, 0}, {0, 0, 1}, {0, 2, 0}, {0, 5, 0}};
  tf::NamePairs p = tf::possible_duplicates(d, 2);
  // The pairs are names 0 and 2, 0 and 3, and 1 and 5; the subspecies has a key of its own. The
  // limit of 2 shortens the list but not the count.
  EXPECT_EQ(p.count, 3);
  ASSERT_EQ(p.first.size(), 2u);
  EXPECT_EQ(p.first[0].a, "Quercus robur");
  EXPECT_EQ(p.first[0].b, "quercus robur");
  EXPECT_EQ(p.first[0].na, 2);
  EXPECT_EQ(p.first[0].nb, 1);
  EXPECT_EQ(p.first[1].b, "Quercus robur L.");
}

TEST(tidy_test, thin_periods_are_noticed) {
  tf::Data d;
  d.species.add("a"), d.species.add("b");
  // Two periods, 6 records of 2 species in each: 3 records per species, below 5.
  for (uint32_t p = 0; p < 2; ++p) {
    d.periods.add(std::to_string(p));
    for (uint32_t k = 0; k < 6; ++k) d.occ.push_back({k, k % 2, p});
  }
  EXPECT_NE(tf::thin_periods(d).find("the median period holds 3.0 records per species"),
            std::string::npos);
  // Adds 14 records to each period, making 20 records of 2 species.
  for (uint32_t k = 6; k < 20; ++k) d.occ.push_back({k, k % 2, 0}), d.occ.push_back({k, k % 2, 1});
  EXPECT_EQ(tf::thin_periods(d), "");  // 10 records per species
  for (uint32_t p = 2; p < 60; ++p) {
    d.periods.add(std::to_string(p));
    for (uint32_t k = 0; k < 20; ++k) d.occ.push_back({k, k % 2, p});
  }
  // All 60 periods have a ratio of 10, so the median clause stays out. Matching the colon right
  // after "periods" at position 0 proves that nothing was joined to the count.
  EXPECT_EQ(tf::thin_periods(d).rfind("60 periods: ", 0), 0u);
}

}  // namespace
