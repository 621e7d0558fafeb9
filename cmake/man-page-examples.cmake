# Keeps the examples of a manual page one command per line: help2man makes an indented
# paragraph of them, which man fills into one line, and it splits a command continued with a
# backslash into paragraphs of their own. The block after an "Example:" or "Examples:" heading,
# up to the next paragraph, is set as it stands in the help (.nf), continuation lines indented.
# cmake -DPAGE=file.1 -P man-page-examples.cmake
file(READ ${PAGE} text)
foreach(heading ".SH EXAMPLES\n.IP\n" ".SS \"Example:\"\n.IP\n" ".SS \"Examples:\"\n.IP\n")
  string(FIND "${text}" "${heading}" at)
  if(at GREATER -1)
    string(LENGTH "${heading}" length)
    math(EXPR start "${at} + ${length}")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "\n.PP\n" end)
    if(end GREATER -1)
      string(SUBSTRING "${rest}" 0 ${end} block)
      string(SUBSTRING "${rest}" ${end} -1 tail)
      string(REPLACE "\n.HP\n" "\n" block "${block}")
      string(REPLACE "\n.IP\n" "\n" block "${block}")
      string(REPLACE "\\e\n" "\\e\n    " block "${block}")
      set(text "${head}.nf\n${block}\n.fi${tail}")
    endif()
  endif()
endforeach()
file(WRITE ${PAGE} "${text}")
