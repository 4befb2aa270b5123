// The word of an empty text (tk::blankword) hands memcpy the empty view's null pointer as
// its source; even with a length of 0 that is undefined behaviour, which the sanitizer
// stops on. Passes (exit 0) once the blank word is built without it.
#include "toolkit/records.h"

int main() {
  tk::Word w = tk::blankword();
  return w.view() == std::string_view("          ", 10) ? 0 : 1;
}
