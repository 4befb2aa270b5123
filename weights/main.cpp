// toribald: neighbourhood weights from training-set species and physical distance ranks.
#include "records.h"
#include "toribald.h"

int main() { return tk::runmain("toribald", weights::run); }
