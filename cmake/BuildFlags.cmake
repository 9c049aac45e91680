# Warning and sanitizer settings, chosen by the presets and given to every target of the project
# (not to GoogleTest or other imported code) through one interface target.
option(DCA_WARNINGS "Compile with the wider warning set" ON)
option(DCA_WERROR "Treat compiler warnings as errors" OFF)
option(DCA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(dca_build_flags INTERFACE)
if(DCA_WARNINGS)
  target_compile_options(dca_build_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Woverloaded-virtual>)
endif()
if(DCA_WERROR)
  target_compile_options(dca_build_flags INTERFACE -Werror)
endif()
if(DCA_SANITIZE)
  set(_dca_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
  target_compile_options(dca_build_flags INTERFACE ${_dca_sanitize})
  target_link_options(dca_build_flags INTERFACE ${_dca_sanitize})
endif()

# Release builds are small and reproducible: unused functions and data are dropped, no build
# folder is written into the objects, the Windows program carries no link time and no symbols.
# The Windows build is optimised for size, every target alike.
set(_dca_release $<CONFIG:Release>)
set(_dca_windows_release $<AND:${_dca_release},$<PLATFORM_ID:Windows>>)
set(_dca_compiled $<AND:${_dca_release},$<COMPILE_LANGUAGE:C,CXX>>)
target_compile_options(dca_build_flags INTERFACE
  # The later map wins where both match: the build folder lies inside the source folder.
  # A build's date or time in the code would make each build's bytes differ.
  $<${_dca_compiled}:-Werror=date-time -ffunction-sections -fdata-sections
                     -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                     -ffile-prefix-map=${PROJECT_BINARY_DIR}=build>
  $<$<AND:${_dca_compiled},$<PLATFORM_ID:Windows>>:-Os>)
target_link_options(dca_build_flags INTERFACE
  $<${_dca_release}:-Wl,--gc-sections>
  $<${_dca_windows_release}:-s -Wl,--no-insert-timestamp>)
# GCC 12's libstdc++ defines std::type_info::operator== out of line, and in C++23 its header
# defines it inline too; on Windows the two clash at a static link (GCC bug 110572, fixed in
# GCC 13). They are the same function, so the linker may take either.
target_link_options(dca_build_flags INTERFACE
  $<$<AND:$<PLATFORM_ID:Windows>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wl,--allow-multiple-definition>)
# The Linux release as Debian hardens its own packages: checked buffer functions, and
# relocations resolved at start and then made read-only.
set(_dca_linux_release $<AND:${_dca_release},$<PLATFORM_ID:Linux>>)
target_compile_options(dca_build_flags INTERFACE
  $<$<AND:${_dca_compiled},$<PLATFORM_ID:Linux>>:-D_FORTIFY_SOURCE=2>)
target_link_options(dca_build_flags INTERFACE $<${_dca_linux_release}:-Wl,-z,relro,-z,now>)

# Links dca_build_flags into every compiled target defined in `dir` and below.
function(dca_apply_build_flags dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE dca_build_flags)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    # Third-party sources built here (GoogleTest for the cross build) keep their own flags.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" NORMALIZE inside)
    if(inside)
      dca_apply_build_flags(${subdir})
    endif()
  endforeach()
endfunction()
