// quendira: writes every sample's nearest samples in order of distance.
#include "distances/quendira.h"

int main() { return tk::runmain("quendira", distances::run); }
