// How the report shows numbers and the values of run.json, shared by the page and the charts.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "tfactor/report/data.h"

namespace tf::report {

bool finite(const Num& v);
// An optional number as the tables show it: `sig` significant digits, NA, Inf, or a dash.
std::string show(const Num& v, int sig = 4);
// A p-value: two significant digits, or "< 0.0001".
std::string show_p(const Num& v);
// The shortest text that reads back as v (as JSON and JavaScript write numbers), NA etc.
std::string exact(const Num& v);
// A value of run.json by its path of keys, or nullptr when a key is absent.
const nlohmann::json* at(const nlohmann::json& j, std::initializer_list<const char*> keys);
// A value of run.json as text: a dash for null or absent, strings as they are.
std::string text(const nlohmann::json* v, const char* none = "\u2013");
// A phi value of run.json with the three decimals of the sample stats.
std::string phi(const nlohmann::json* v);
// The name of the period column the user gave, for axis titles.
std::string period_title(const Results& r);

}  // namespace tf::report
