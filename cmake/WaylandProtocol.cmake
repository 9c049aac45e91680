# Wayland protocols generated with wayland-scanner. Included by each directory that declares one
# (which enables C for the generated code) or links libwayland; libwayland's client and server
# targets are global so that every directory links the same ones.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DCA_WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_check_modules(DCA_WAYLAND_SERVER REQUIRED IMPORTED_TARGET GLOBAL wayland-server)

# dca_wayland_protocol(<prefix> <xml>...): the protocols described by the XML files (beside the
# calling CMakeLists.txt), as
#   <prefix>_protocol_code  the interface code shared by both sides (a static library);
#   <prefix>_client         the client headers, for a backend;
#   <prefix>_server         the server headers, for a test compositor;
#   <prefix>_headers        the generation, which sources in other directories wait for.
# wl_output_interface and the like come from whichever libwayland the consumer links.
function(dca_wayland_protocol prefix)
  pkg_get_variable(scanner wayland-scanner wayland_scanner)
  if(NOT scanner)
    find_program(DCA_WAYLAND_SCANNER wayland-scanner REQUIRED)
    set(scanner ${DCA_WAYLAND_SCANNER})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/include)
  file(MAKE_DIRECTORY ${out})
  set(codes "")
  set(clients "")
  set(servers "")
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME_WE)
    set(xml ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    set(code ${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c)
    set(client ${out}/${name}-client-protocol.h)
    set(server ${out}/${name}-server-protocol.h)
    add_custom_command(
      OUTPUT ${code} ${client} ${server}
      COMMAND ${scanner} -s private-code ${xml} ${code}
      COMMAND ${scanner} -s client-header ${xml} ${client}
      COMMAND ${scanner} -s server-header ${xml} ${server}
      DEPENDS ${xml}
      COMMENT "Generating the ${name} protocol code"
      VERBATIM)
    list(APPEND codes ${code})
    list(APPEND clients ${client})
    list(APPEND servers ${server})
  endforeach()

  add_library(${prefix}_protocol_code STATIC ${codes})
  # Only for wayland-util.h; the consumer's libwayland resolves the core interfaces.
  target_include_directories(${prefix}_protocol_code PRIVATE ${DCA_WAYLAND_CLIENT_INCLUDE_DIRS})
  set_property(TARGET ${prefix}_protocol_code PROPERTY POSITION_INDEPENDENT_CODE ON)

  add_custom_target(${prefix}_headers DEPENDS ${clients} ${servers})
  foreach(side client server)
    string(TOUPPER ${side} upper)
    add_library(${prefix}_${side} INTERFACE)
    target_sources(${prefix}_${side} INTERFACE ${${side}s})
    target_include_directories(${prefix}_${side} INTERFACE ${out})
    target_link_libraries(${prefix}_${side}
      INTERFACE ${prefix}_protocol_code PkgConfig::DCA_WAYLAND_${upper})
    add_dependencies(${prefix}_${side} ${prefix}_headers)
  endforeach()
endfunction()
