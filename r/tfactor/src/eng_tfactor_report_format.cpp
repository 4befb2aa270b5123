#include "tfactor/report/format.h"

#include <cmath>
#include <cstdio>

#include "tfactor/report/svg.h"

namespace tf::report {

using nlohmann::json;
using svg::num;

bool finite(const Num& v) { return v && std::isfinite(*v); }

// An optional number as the tables show it: `sig` significant digits, NA, Inf, or a dash.
std::string show(const Num& v, int sig) {
  if (!v) return "\u2013";
  if (std::isnan(*v)) return "NA";
  if (std::isinf(*v)) return *v < 0 ? "-Inf" : "Inf";
  char b[32];
  std::snprintf(b, sizeof b, "%.*g", sig, *v);
  return b;
}

// A p-value: two significant digits, or "< 0.0001".
std::string show_p(const Num& v) {
  return finite(v) && *v >= 0 && *v < 1e-4 ? "< 0.0001" : show(v, 2);
}

// The shortest text that reads back as v (as JSON and JavaScript write numbers), NA etc.
std::string exact(const Num& v) {
  json j = report::to_json(v);
  return j.is_string() ? j.get<std::string>() : j.is_null() ? "" : j.dump();
}

// A value of run.json by its path of keys, or nullptr when a key is absent.
const json* at(const json& j, std::initializer_list<const char*> keys) {
  const json* p = &j;
  for (const char* k : keys) {
    if (!p->is_object()) return nullptr;
    auto it = p->find(k);
    if (it == p->end()) return nullptr;
    p = &*it;
  }
  return p;
}

// A value of run.json as text: a dash for null or absent, strings as they are.
std::string text(const json* v, const char* none) {
  if (!v || v->is_null()) return none;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "yes" : "no";
  if (v->is_number_float()) return show(v->get<double>(), 6);
  return v->dump(-1, ' ', false, json::error_handler_t::replace);
}

// A phi value of run.json with the three decimals of the sample stats.
std::string phi(const json* v) { return v && v->is_number() ? num(v->get<double>(), 3) : text(v); }

// The name of the period column the user gave, for axis titles.
std::string period_title(const Results& r) {
  const json* c = at(r.run, {"settings", "columns", "period"});
  return c && c->is_string() ? c->get<std::string>() : "period";
}

}  // namespace tf::report
