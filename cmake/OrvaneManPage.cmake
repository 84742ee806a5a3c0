# cmake -DORVANE=<orvane> -DHELP2MAN=<help2man> -DOUTPUT=<orvane.1> -P OrvaneManPage.cmake
#
# Writes the man page orvane.1 from the command's own words: help2man turns
# `orvane --help` and `--version` into the page, its usage lines make the
# SYNOPSIS, and a COMMANDS section holds
# `orvane help NAME` of every command that --help lists, as printed (so the
# page never says more, or other, than the commands themselves).
foreach(variable ORVANE HELP2MAN OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "OrvaneManPage.cmake needs -D${variable}=...")
  endif()
endforeach()

function(orvane_output result)
  execute_process(COMMAND "${ORVANE}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "orvane ${ARGN} failed (${status})")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Text for roff as it stands: backslashes escaped, hyphens kept minus signs
# (so that options copied from the page work), and no line taken for a
# request because it starts with a dot or an apostrophe.
function(roff_verbatim result text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

orvane_output(overview --help)
# The one-line description: the first line that is neither the synopsis nor
# indented, without its full stop.
string(REGEX MATCH "\n\n([^ \n][^\n]*)\\.\n" description "${overview}")
set(description "${CMAKE_MATCH_1}")
string(SUBSTRING "${description}" 0 1 first)
string(TOLOWER "${first}" first)
string(SUBSTRING "${description}" 1 -1 rest)
set(description "${first}${rest}")

# The synopsis: the overview's usage lines, which help2man would not find
# under our lower-case "usage:".
string(REGEX MATCH "^usage: ([^\n]*\n)(( +orvane [^\n]*\n)*)" usage "${overview}")
string(REGEX REPLACE "\n +" "\n" usage "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
roff_verbatim(usage "${usage}")
string(REPLACE "\n" "\n.br\n" usage "${usage}")
set(synopsis "[SYNOPSIS]\n${usage}")

# The command names: the first word of each indented line under "Commands:".
string(REGEX MATCH "\nCommands:\n(( +[^\n]*\n)+)" listing "${overview}")
string(REGEX MATCHALL "\n +[a-z][a-z0-9-]*" names "\n${CMAKE_MATCH_1}")
set(commands "[COMMANDS]\n")
foreach(name ${names})
  string(STRIP "${name}" name)
  orvane_output(page help "${name}")
  roff_verbatim(page "${page}")
  roff_verbatim(name "${name}")
  string(APPEND commands ".SS ${name}\n.nf\n${page}.fi\n")
endforeach()
if(NOT names)
  message(FATAL_ERROR "orvane --help lists no commands")
endif()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${OUTPUT}.commands" "${synopsis}${commands}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${description}" "--include=${OUTPUT}.commands"
          "--output=${OUTPUT}" "${ORVANE}"
  RESULT_VARIABLE status)
file(REMOVE "${OUTPUT}.commands")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()

# help2man left the usage lines it did not recognise at the top of the
# DESCRIPTION; they are the SYNOPSIS already.
file(READ "${OUTPUT}" page)
string(REGEX REPLACE "\n\\.SH DESCRIPTION\nusage: [^\n]*\n(\\.IP\n[^\n]*\n)*\\.PP\n" "\n.SH DESCRIPTION\n" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
