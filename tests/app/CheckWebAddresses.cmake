# Configures web_addresses/ with good and bad values of both address settings and fails unless
# every bad value stops the configuration with its setting's name and every good one passes into
# the generated header unchanged.
#   cmake -DDCA_SOURCE_DIR=<repo> -DWORK_DIR=<scratch dir> -DGENERATOR=<generator> -P <this file>

string(REPEAT "a" 63 label63)
string(REPEAT "a" 64 label64)
set(long_host "${label63}.${label63}.${label63}.${label63}")  # 255 characters

set(good_values
  "https://example.com"
  "http://localhost"
  "https://a-b.example.co.uk"
  "https://${label63}.com"
  "https://EXAMPLE.com"
)

set(bad_values
  "https://example.com/path"
  "https://example.com/"
  "javascript:alert(1)"
  "https://a.com?x"
  "https://a.com#top"
  "file:///etc/passwd"
  "https://exa mple.com"
  "https://example.com:8080"
  "https://user@example.com"
  "ftp://example.com"
  "example.com"
  "https://"
  ""
  "https://-example.com"
  "https://example-.com"
  "https://example..com"
  "https://example.com."
  "https://example.com\""
  "https://example.com\n"
  " https://example.com"
  "https://${label64}.com"
  "https://${long_host}"
)

set(failures "")
set(run 0)

function(configure_with variable value result_var error_var header_var)
  math(EXPR n "${run} + 1")
  set(run ${n} PARENT_SCOPE)
  set(build "${WORK_DIR}/${n}")
  file(REMOVE_RECURSE "${build}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${DCA_SOURCE_DIR}/tests/app/web_addresses" -B "${build}"
            -G "${GENERATOR}" "-DDCA_SOURCE_DIR=${DCA_SOURCE_DIR}" "-D${variable}=${value}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
  set(header "")
  if(EXISTS "${build}/generated/app/WebAddresses.hpp")
    file(READ "${build}/generated/app/WebAddresses.hpp" header)
  endif()
  set(${header_var} "${header}" PARENT_SCOPE)
endfunction()

foreach(variable IN ITEMS DCA_MAKER_HOME_PAGE_ADDRESS DCA_AUTHOR_SITE_ADDRESS)
  foreach(value IN LISTS good_values)
    configure_with(${variable} "${value}" result error header)
    string(FIND "${header}" "= \"${value}\";" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${variable}='${value}' was refused or not passed on: ${error}")
    endif()
  endforeach()
  foreach(value IN LISTS bad_values)
    configure_with(${variable} "${value}" result error header)
    string(FIND "${error}" "${variable}" named)
    if(result EQUAL 0 OR named EQUAL -1)
      list(APPEND failures "${variable}='${value}' was not refused by the address check: ${error}")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT failures STREQUAL "")
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "address check: ${run} configurations behaved")
