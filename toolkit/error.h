// The error of an engine run that ends without its results (a capacity met, say): each
// engine derives its own type, carrying the message its dialogue program shows.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "toolkit/records.h"

namespace tk {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text of a formatted write (put) or a free-format write (putf) as the console shows
// it, without its leading and trailing blanks and line ends: the message of an Error.
std::string message(const Layout& l, std::initializer_list<Val> v);
std::string message(std::initializer_list<Val> v);

}  // namespace tk
