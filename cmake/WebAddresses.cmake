# The two web addresses are build settings. Each must be a plain web address: a scheme and a host
# name, nothing else, so nothing the shell could read as a command, path or option gets in.
set(DCA_MAKER_HOME_PAGE_ADDRESS "https://example.com" CACHE STRING
    "Web address opened by the home-page button")
set(DCA_AUTHOR_SITE_ADDRESS "https://example.org" CACHE STRING
    "Web address opened by the header link")

set(_dca_label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
set(_dca_address_regex "^https?://${_dca_label}(\\.${_dca_label})*$")
foreach(_dca_var IN ITEMS DCA_MAKER_HOME_PAGE_ADDRESS DCA_AUTHOR_SITE_ADDRESS)
  if(NOT "${${_dca_var}}" MATCHES "${_dca_address_regex}")
    message(FATAL_ERROR
            "${_dca_var} must be http:// or https:// followed by a host name only, "
            "got '${${_dca_var}}'")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/../frmMon/WebAddresses.hpp.in
               ${CMAKE_BINARY_DIR}/generated/frmMon/WebAddresses.hpp @ONLY)
