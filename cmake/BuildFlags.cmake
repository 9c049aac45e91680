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
