// toribald: neighbourhood weights from training-set species and physical distance ranks.
#include "toolkit/records.h"
#include "weights/toribald.h"

int main() { return tk::runmain("toribald", weights::run); }
