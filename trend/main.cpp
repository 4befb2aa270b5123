// velmoran: trend analysis of occurrence data using local frequencies.
#include "trend/trend.h"

int main() { return tk::runmain("velmoran", trend::run); }
