# The two web addresses are build settings. Each must be a plain web address: http or https and a
# host name, nothing else (no port, user, path, query or fragment), so nothing the shell could
# read as a command, a file or an option gets in, and the value is safe inside a C++ literal.
set(DCA_MAKER_HOME_PAGE_ADDRESS "https://example.com" CACHE STRING
    "Web address opened by the home-page button")
set(DCA_AUTHOR_SITE_ADDRESS "https://example.org" CACHE STRING
    "Web address opened by the header link")

function(dca_check_web_address name value)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(problem "")
  if(NOT "${value}" MATCHES "^https?://(${label}(\\.${label})*)$")
    set(problem "is not http:// or https:// followed by a host name only")
  else()
    # DNS limits: 253 characters for the name, 63 for each of its labels.
    set(host "${CMAKE_MATCH_1}")
    string(LENGTH "${host}" host_length)
    if(host_length GREATER 253)
      set(problem "has a host name longer than 253 characters")
    endif()
    string(REPLACE "." ";" host_labels "${host}")
    foreach(host_label IN LISTS host_labels)
      string(LENGTH "${host_label}" label_length)
      if(label_length GREATER 63)
        set(problem "has a host name label longer than 63 characters")
      endif()
    endforeach()
  endif()
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "${name} ${problem}: '${value}'")
  endif()
endfunction()

dca_check_web_address(DCA_MAKER_HOME_PAGE_ADDRESS "${DCA_MAKER_HOME_PAGE_ADDRESS}")
dca_check_web_address(DCA_AUTHOR_SITE_ADDRESS "${DCA_AUTHOR_SITE_ADDRESS}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/WebAddresses.hpp.in
               ${CMAKE_BINARY_DIR}/generated/app/WebAddresses.hpp @ONLY)

# The program's id on the desktop (AppStream, and the gamma holder's D-Bus names): the maker's
# host name reversed, then the program's name. A label that starts with a digit gets a leading _,
# as D-Bus names want.
string(REGEX REPLACE "^https?://" "" _dca_host "${DCA_MAKER_HOME_PAGE_ADDRESS}")
string(REPLACE "-" "_" _dca_host "${_dca_host}")
string(REPLACE "." ";" _dca_labels "${_dca_host}")
list(REVERSE _dca_labels)
list(TRANSFORM _dca_labels REPLACE "^([0-9])" "_\\1")
list(JOIN _dca_labels "." _dca_reversed_host)
set(DCA_APPSTREAM_ID "${_dca_reversed_host}.DisplayColourAdjuster")
