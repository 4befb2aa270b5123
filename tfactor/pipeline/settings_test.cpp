// The table of settings against what is written from it elsewhere: the README's table, and
// the defaults of Options; the checks of a run by the ranges of the table.
#include "tfactor/pipeline/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tfactor/pipeline/console.h"
#include "toolkit/testrun.h"

namespace {

TEST(Settings, ReadmeTableIsTheTable) {
  std::string readme = tk::test::slurp(README);
  const std::string open = "checked by tfactor_settings_test -->\n";
  const std::string close = "<!-- end of the settings table -->";
  size_t a = readme.find(open), b = readme.find(close);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  a += open.size();
  EXPECT_EQ(readme.substr(a, b - a), tf::markdown())
      << "write the README's table from tf::markdown()";
}

TEST(Settings, RangesAndDefaults) {
  tf::Options o;
  EXPECT_EQ(o.phi, "0.74");
  EXPECT_EQ(o.nearest, 200);
  EXPECT_EQ(*tf::text(o, tf::setting::x), "x");
  EXPECT_FLOAT_EQ(tf::readreal(tf::setting::phi, "0.95"), 0.95f);
  EXPECT_FLOAT_EQ(tf::readreal(tf::setting::benchmark, "0.08"), 0.08f);
  for (const char* bad : {"0.49", "0.96", "x", ""})
    EXPECT_THROW(tf::readreal(tf::setting::phi, bad), tf::UsageError) << bad;
  EXPECT_THROW(tf::checkcount(tf::setting::nearest, 0), tf::UsageError);
  EXPECT_NO_THROW(tf::checkcount(tf::setting::threads, 0));
  for (const tf::Setting* s : tf::settings())
    EXPECT_TRUE((tf::text(o, *s) != nullptr) != (tf::number(o, *s) != nullptr)) << s->name;
}

}  // namespace
