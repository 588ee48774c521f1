# SPDX-License-Identifier: GPL-3.0-or-later
# The plug-in takes the core from the program that loads it: it defines none
# of the core's symbols itself, and each such program exports every core
# symbol the plug-in needs, or loading it fails with an undefined symbol.
#   cmake -DNM=nm -DCORE=libcore.a -DPLUGIN=plugin.so -DHOSTS=a;b -P PluginUsesHostCore.cmake
cmake_minimum_required(VERSION 3.25)

function(symbols out)
  execute_process(COMMAND ${NM} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE text
    ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${NM} ${ARGN}: ${errors}")
  endif()
  # --format=posix: "name type [value size]" a line; archive members add headers.
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z]" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND names "${line}")
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Name and type pairs to names, keeping the types that match.
function(names_of out types)
  set(names)
  foreach(entry IN LISTS ARGN)
    if(entry MATCHES "^([^ ]+) ([${types}])$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The names of `names` that are in `members`, and those that are not.
function(partition names members inside outside)
  set(in)
  set(out)
  foreach(name IN LISTS names)
    if(name IN_LIST members)
      list(APPEND in ${name})
    else()
      list(APPEND out ${name})
    endif()
  endforeach()
  set(${inside} ${in} PARENT_SCOPE)
  set(${outside} ${out} PARENT_SCOPE)
endfunction()

function(fail_if_any why)
  if(ARGN)
    list(JOIN ARGN "\n  " shown)
    message(FATAL_ERROR "${why}:\n  ${shown}")
  endif()
endfunction()

symbols(core --format=posix --defined-only --extern-only ${CORE})
names_of(core_names "TDBR" ${core})
if(NOT core_names)
  message(FATAL_ERROR "no symbols defined in the core (${CORE})")
endif()

symbols(plugin_all --format=posix --defined-only ${PLUGIN})
names_of(plugin_defined "TtDdBbRr" ${plugin_all})
partition("${core_names}" "${plugin_defined}" twice once)
fail_if_any("the plug-in holds its own copy of the core" ${twice})

symbols(plugin_undefined --format=posix --dynamic --undefined-only ${PLUGIN})
names_of(needed "U" ${plugin_undefined})
list(FILTER needed INCLUDE REGEX "9marrowfen")
if(NOT needed)
  message(FATAL_ERROR "the plug-in asks nothing of the core: is it the right file (${PLUGIN})?")
endif()

foreach(host IN LISTS HOSTS)
  symbols(exported --format=posix --dynamic --defined-only ${host})
  names_of(offered "TDBRVWiu" ${exported})
  partition("${needed}" "${offered}" lent missing)
  fail_if_any("${host} does not export what the plug-in needs" ${missing})
endforeach()
