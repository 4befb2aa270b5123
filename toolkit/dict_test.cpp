// Sorted name dictionaries: addwrd, binfnd and the bulk build.
#include "toolkit/dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Words 1..n of a dictionary (at most its capacity), each as its 10 characters.
std::vector<std::string> table(const tk::Dict& d) {
  std::vector<std::string> t;
  for (int i = 1; i <= std::min(d.n, d.cap); ++i) t.emplace_back(d.at(i).view());
  return t;
}

std::vector<std::string> padded(std::initializer_list<const char*> names) {
  std::vector<std::string> t;
  for (const char* s : names) t.emplace_back(tk::word(s).view());
  return t;
}

tk::Dict filled(int cap, std::initializer_list<const char*> names) {
  tk::Dict d(cap);
  for (const char* s : names) tk::addwrd(d, tk::word(s));
  return d;
}

TEST(dict_test, addwrd_keeps_order_and_numbers) {
  tk::Dict d = filled(10, {"B", "A", "C"});
  EXPECT_EQ(d.n, 3);
  EXPECT_EQ(table(d), padded({"A", "B", "C"}));
  tk::addwrd(d, tk::word("A"));
  EXPECT_EQ(d.n, 3);
  EXPECT_EQ(table(d), padded({"A", "B", "C"}));

  tk::Dict e = filled(10, {"B"});
  EXPECT_EQ(tk::binfnd(e, tk::word("B")), 1);
  tk::addwrd(e, tk::word("A"));
  EXPECT_EQ(tk::binfnd(e, tk::word("B")), 2);
  EXPECT_EQ(tk::binfnd(e, tk::word("A")), 1);
}

TEST(dict_test, binfnd) {
  tk::Dict none(5);
  EXPECT_EQ(tk::binfnd(none, tk::word("A")), 0);

  tk::Dict one = filled(5, {"M"});
  EXPECT_EQ(tk::binfnd(one, tk::word("M")), 1);
  EXPECT_EQ(tk::binfnd(one, tk::word("A")), 0);
  EXPECT_EQ(tk::binfnd(one, tk::word("Z")), 0);

  tk::Dict d = filled(10, {"D", "B", "F", "H"});
  struct Case {
    const char* w;
    int want;
  };
  const Case cases[] = {{"A", 0}, {"B", 1}, {"C", 0},  {"D", 2}, {"E", 0},  {"F", 3}, {"G", 0},
                        {"H", 4}, {"I", 0}, {"B ", 1}, {"b", 0}, {"BB", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    EXPECT_EQ(tk::binfnd(d, tk::word(c.w)), c.want);
  }
}

TEST(dict_test, full_dictionary) {
  // A new word on a full dictionary: not stored, n one above the capacity.
  tk::Dict d = filled(3, {"C", "A", "B"});
  tk::addwrd(d, tk::word("0"));  // smaller than all: nothing may move
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(table(d), padded({"A", "B", "C"}));
  EXPECT_EQ(d.w.size(), 3u);

  // A word already there: the count stays at the capacity.
  tk::Dict e = filled(3, {"C", "A", "B"});
  tk::addwrd(e, tk::word("B"));
  EXPECT_EQ(e.n, 3);
  EXPECT_EQ(table(e), padded({"A", "B", "C"}));

  tk::Dict z(0);
  tk::addwrd(z, tk::word("A"));
  EXPECT_EQ(z.n, 1);
}

TEST(dict_test, byte_order) {
  tk::Dict d = filled(20, {"abc", "ABC", "AB", "1X", "\xe9", "z", "AB\xe9", "A B", " A"});
  EXPECT_EQ(d.n, 9);
  EXPECT_EQ(table(d), padded({" A", "1X", "A B", "AB", "ABC", "AB\xe9", "abc", "z", "\xe9"}));
}

// A random name from a small alphabet: many repeats, blanks and bytes above 127.
tk::Word randomname(std::mt19937& rng, int maxlen) {
  static const char alphabet[] = {'0', 'A', 'a', ' ', '\xe9', '\x01'};
  std::string s(1 + rng() % maxlen, ' ');
  for (char& ch : s) ch = alphabet[rng() % sizeof alphabet];
  return tk::word(s);
}

TEST(dict_test, addwrd_matches_a_set) {
  std::mt19937 rng(11);
  tk::Dict d(6000);
  std::set<tk::Word> ref;
  for (int k = 0; k < 20000; ++k) {
    tk::Word x = randomname(rng, 5);
    tk::addwrd(d, x);
    ref.insert(x);
    ASSERT_EQ(d.n, int(ref.size())) << "after " << k + 1 << " additions";
  }
  ASSERT_EQ(d.n, int(ref.size()));
  int i = 0;
  for (const tk::Word& x : ref) {
    ++i;
    ASSERT_EQ(d.at(i), x);
    ASSERT_EQ(tk::binfnd(d, x), i);
  }
  for (int k = 0; k < 2000; ++k) {
    tk::Word x = randomname(rng, 7);
    ASSERT_EQ(tk::binfnd(d, x),
              ref.count(x) ? int(std::distance(ref.begin(), ref.find(x))) + 1 : 0);
  }
}

// The bulk build gives the running counts of repeated addwrd calls, the same stop one
// above the capacity, and the same table.
TEST(dict_test, bulk_matches_addwrd) {
  std::mt19937 rng(5);
  for (int cap : {0, 1, 2, 7, 100, 340, 1000, 5000}) {
    for (int maxlen : {2, 4, 5}) {
      SCOPED_TRACE("cap " + std::to_string(cap) + " maxlen " + std::to_string(maxlen));
      tk::Dict d(cap);
      tk::Bulk b(cap);
      bool over = false;
      for (int k = 0; k < 12000 && !over; ++k) {
        tk::Word x = randomname(rng, maxlen);
        tk::addwrd(d, x);
        ASSERT_EQ(b.add(x), d.n) << "after " << k + 1 << " names";
        ASSERT_EQ(b.count(), d.n);
        over = d.n > cap;
      }
      if (over) {
        // The count stops at capacity + 1.
        EXPECT_EQ(b.add(tk::word("\xff\xff\xff")), cap + 1);
        continue;
      }
      tk::Dict e(cap);
      b.finish(e);
      EXPECT_EQ(e.n, d.n);
      EXPECT_EQ(table(e), table(d));
    }
  }
}

// A dictionary of the largest size in use, filled exactly to its capacity with repeats
// in between, then one more name.
TEST(dict_test, bulk_at_capacity) {
  const int cap = 400000;
  std::mt19937 rng(3);
  std::vector<tk::Word> names(cap);
  for (int i = 0; i < cap; ++i) {
    tk::Word& w = names[i];
    for (int k = 0; k < 4; ++k) w.c[k] = char(1 + rng() % 255);
    int v = i;
    for (int k = 4; k < 10; ++k) w.c[k] = char(32 + v % 90), v /= 90;  // distinct by i
  }
  std::shuffle(names.begin(), names.end(), rng);
  tk::Bulk b(cap);
  int want = 0;
  for (int i = 0; i < cap; ++i) {
    ASSERT_EQ(b.add(names[i]), ++want);
    if (rng() % 2) {
      ASSERT_EQ(b.add(names[rng() % (i + 1)]), want);
    }
  }
  EXPECT_EQ(b.count(), cap);

  std::vector<tk::Word> ref = names;
  std::sort(ref.begin(), ref.end());
  tk::Dict d(cap);
  b.finish(d);
  ASSERT_EQ(d.n, cap);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), d.w.begin()));
  for (int k = 0; k < 1000; ++k) {
    int i = 1 + rng() % cap;
    ASSERT_EQ(tk::binfnd(d, d.at(i)), i);
  }

  tk::Bulk c(cap);
  for (const tk::Word& w : names) c.add(w);
  EXPECT_EQ(c.add(names[0]), cap);  // known: still full, not over
  EXPECT_EQ(c.add(tk::word("new name")), cap + 1);
}

}  // namespace
