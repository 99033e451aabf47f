# Fails when a library includes the headers of one it must not know (cmake -P):
#   -DDIR=<source folder> -DFORBIDDEN=<include prefix, e.g. cli/>
# The runtime is what every platform shares (the command line, the window, the browser);
# the command line is one of its users, never one of its parts.
file(GLOB_RECURSE files "${DIR}/*.h" "${DIR}/*.cpp")
set(found "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${FORBIDDEN}")
  foreach(line IN LISTS lines)
    list(APPEND found "${file}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" text)
  message(FATAL_ERROR "${DIR} includes ${FORBIDDEN} headers:\n${text}")
endif()
