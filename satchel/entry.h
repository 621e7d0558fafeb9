// satchel's work behind the process entry: argv holds the arguments in UTF-8, argv[0] first.
#ifndef SATCHEL_ENTRY_H
#define SATCHEL_ENTRY_H

int RunSatchel(int argc, char **argv);

#endif
