// velmoran: trend analysis of occurrence data using local frequencies.
#include "trend.h"

int main() { return tk::runmain("velmoran", trend::run); }
