# Fails unless every file in FILES (a ;-list) names the shared C++ runtime, libstdc++.so.6, among
# the libraries it needs: the program and each module it loads then share one runtime.
# Usage: cmake -DFILES=<a;b> -P CheckCxxRuntime.cmake
cmake_minimum_required(VERSION 3.25)
find_program(READELF readelf REQUIRED)
set(problems "")
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed)
    list(APPEND problems "readelf -d ${file} failed")
  elseif(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libstdc\\+\\+\\.so\\.6\\]")
    list(APPEND problems "${file} does not need libstdc++.so.6 (a C++ runtime of its own?)")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n" shown)
  message(FATAL_ERROR "${shown}")
endif()
message(STATUS "one shared C++ runtime: ${FILES}")
