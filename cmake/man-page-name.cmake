# Names a command's manual page after the command: help2man calls every page it makes from
# `satchel COMMAND --help` by the program, satchel; the page of satchel-pack(1) must say
# satchel-pack in its title and NAME line, which is what whatis and apropos list.
# cmake -DPAGE=file.1 -DCOMMAND=pack -P man-page-name.cmake
file(READ ${PAGE} text)
string(TOUPPER ${COMMAND} upper)
string(REPLACE ".TH SATCHEL \"1\"" ".TH SATCHEL\\-${upper} \"1\"" text "${text}")
string(REPLACE ".SH NAME\nsatchel \\-" ".SH NAME\nsatchel\\-${COMMAND} \\-" text "${text}")
file(WRITE ${PAGE} "${text}")
