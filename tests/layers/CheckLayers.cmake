# Fails when a source of the product includes something from a layer above its own:
#   core/      only core/ and the C++ standard library;
#   platform/  nothing of app/, ui/, tests/ or bench/, and no Qt; the Linux and Windows services not
#              each other;
#   app/       nothing of ui/, tests/ or bench/, and no toolkit or system header (standard library
#              only between angle brackets);
#   ui/        nothing of tests/ or bench/; the Qt and Win32 windows not each other.
#   programs/  nothing of tests/ or bench/; the Linux and Windows programs not each other's parts.
# A quoted include without a folder is a file beside the includer (the same layer).
# Usage: cmake -DROOT=<source tree> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

# The C++20 standard library and the C library headers it carries.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution expected filesystem format forward_list fstream functional
  future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
  map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
  regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version)

set(layers core platform app ui programs)
set(problems "")
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}"
       "${ROOT}/${layer}/*.hpp" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.h"
       "${ROOT}/${layer}/*.hpp.in" "${ROOT}/${layer}/*.h.in" "${ROOT}/${layer}/*.rc")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(bracket "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      set(problem "")
      if(bracket STREQUAL "<")
        if(layer MATCHES "^(core|app)$" AND NOT header IN_LIST standard_headers)
          set(problem "${layer}/ takes nothing but the standard library between angle brackets")
        elseif(layer STREQUAL "platform" AND header MATCHES "^Q")
          set(problem "platform/ includes no Qt")
        endif()
      elseif(header MATCHES "^([^/]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(layer STREQUAL "core" AND NOT target STREQUAL "core")
          set(problem "core/ includes only core/")
        elseif(layer STREQUAL "platform" AND target MATCHES "^(app|ui|tests|bench)$")
          set(problem "platform/ includes nothing of ${target}/")
        elseif(layer STREQUAL "app" AND target MATCHES "^(ui|tests|bench)$")
          set(problem "app/ includes nothing of ${target}/")
        elseif(layer STREQUAL "ui" AND target MATCHES "^(tests|bench)$")
          set(problem "ui/ includes nothing of ${target}/")
        elseif(layer STREQUAL "programs" AND target MATCHES "^(tests|bench)$")
          set(problem "programs/ includes nothing of ${target}/")
        elseif(source MATCHES "^programs/linux/" AND header MATCHES "^(platform|ui)/win/")
          set(problem "the Linux program includes nothing of the Windows parts")
        elseif(source MATCHES "^platform/linux/" AND header MATCHES "^platform/win/")
          set(problem "the Linux services include nothing of the Windows ones")
        elseif(source MATCHES "^platform/win/" AND header MATCHES "^platform/linux/")
          set(problem "the Windows services include nothing of the Linux ones")
        elseif(source MATCHES "^ui/qt/" AND header MATCHES "^ui/win/")
          set(problem "the Qt window includes nothing of the Win32 one")
        elseif(source MATCHES "^ui/win/" AND header MATCHES "^ui/qt/")
          set(problem "the Win32 window includes nothing of the Qt one")
        endif()
      endif()
      if(NOT problem STREQUAL "")
        if(bracket STREQUAL "<")
          set(shown "<${header}>")
        else()
          set(shown "\"${header}\"")
        endif()
        list(APPEND problems "${source}: #include ${shown}: ${problem}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckLayers: no sources found below ${ROOT}")
endif()
if(problems)
  list(JOIN problems "\n  " listed)
  message(FATAL_ERROR "Includes against the direction of the layers:\n  ${listed}")
endif()
message(STATUS "CheckLayers: ${checked} sources include only downwards")
