#include "entry.h"

// The arguments are the bytes the shell passed, which satchel takes as UTF-8 names.
int main(int argc, char **argv) { return RunSatchel(argc, argv); }
