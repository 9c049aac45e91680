# The layer check itself: a small tree that keeps the direction passes, and each wrong-way
# include planted into it fails with the rule it breaks.
# Usage: cmake -DCHECK=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P CheckLayersBites.cmake

cmake_minimum_required(VERSION 3.25)

# Each plant: the file it goes into | the include line | what the check must say.
set(plants
  "core/Plant.hpp|#include \"app/Layout.hpp\"|core/ includes only core/"
  "core/Plant.cpp|#include \"platform/Shell.hpp\"|core/ includes only core/"
  "core/Plant.hpp|#include <windows.h>|core/ takes nothing but the standard library"
  "platform/Plant.hpp|#include \"app/AdjusterView.hpp\"|platform/ includes nothing of app/"
  "platform/linux/Plant.cpp|#include \"ui/qt/Window.hpp\"|platform/ includes nothing of ui/"
  "platform/win/Plant.cpp|#include \"tests/support/fakes/FakeShell.hpp\"|platform/ includes nothing of tests/"
  "platform/linux/Plant.cpp|#include \"platform/win/WideText.hpp\"|the Linux services include nothing"
  "app/Plant.cpp|#include \"ui/win/Window.hpp\"|app/ includes nothing of ui/"
  "app/Plant.hpp|#include \"tests/support/ExpectedRamp.hpp\"|app/ includes nothing of tests/"
  "app/Plant.cpp|#include <QWidget>|app/ takes nothing but the standard library"
  "app/Plant.cpp|  #  include <windows.h>|app/ takes nothing but the standard library"
  "ui/qt/Plant.cpp|#include \"tests/ui/qt/WindowHarness.hpp\"|ui/ includes nothing of tests/"
  "ui/win/Plant.rc|#include \"ui/qt/Images.hpp\"|the Win32 window includes nothing of the Qt one"
  "platform/linux/Plant.cpp|#include <QString>|platform/ includes no Qt"
  "programs/linux/Plant.cpp|#include \"tests/support/ExpectedRamp.hpp\"|programs/ includes nothing of tests/"
  "programs/linux/Plant.cpp|#include \"ui/win/Controls.hpp\"|the Linux program includes nothing of the Windows parts"
)

function(make_clean_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/core/Ramp.hpp" "#pragma once\n#include <array>\n#include \"core/Other.hpp\"\n")
  file(WRITE "${root}/platform/Seam.hpp" "#include \"core/Ramp.hpp\"\n#include <vector>\n")
  file(WRITE "${root}/platform/linux/Service.cpp"
       "#include <X11/Xlib.h>\n#include \"platform/Seam.hpp\"\n#include \"Service.hpp\"\n")
  file(WRITE "${root}/app/Controller.cpp"
       "#include \"app/Controller.hpp\"\n#include \"platform/Seam.hpp\"\n#include <string>\n")
  file(WRITE "${root}/ui/qt/Window.cpp"
       "#include <QWidget>\n#include \"app/Controller.hpp\"\n#include \"platform/linux/Service.hpp\"\n")
  file(WRITE "${root}/programs/linux/main.cpp"
       "#include <dlfcn.h>\n#include \"ui/qt/WindowModule.hpp\"\n#include \"app/CommandLine.hpp\"\n")
  file(WRITE "${root}/ui/win/Window.rc" "#include \"Resources.h\"\n#include \"app/Texts.hpp\"\n")
endfunction()

function(run_check root out_result out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_text} "${output}${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
set(root "${WORK_DIR}/clean")
make_clean_tree("${root}")
run_check("${root}" result text)
if(NOT result EQUAL 0)
  list(APPEND failures "the clean tree was refused:\n${text}")
endif()

set(n 0)
foreach(plant IN LISTS plants)
  math(EXPR n "${n} + 1")
  string(REPLACE "|" ";" fields "${plant}")
  list(GET fields 0 file)
  list(GET fields 1 include)
  list(GET fields 2 expected)
  set(root "${WORK_DIR}/plant${n}")
  make_clean_tree("${root}")
  file(APPEND "${root}/${file}" "${include}\n")
  run_check("${root}" result text)
  if(result EQUAL 0)
    list(APPEND failures "${file} with ${include} passed the check")
  else()
    string(FIND "${text}" "${file}: " at_file)
    string(FIND "${text}" "${expected}" at_rule)
    if(at_file EQUAL -1 OR at_rule EQUAL -1)
      list(APPEND failures "${file} with ${include}: expected '${expected}', got:\n${text}")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  list(JOIN failures "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
message(STATUS "CheckLayersBites: the clean tree passes, all ${n} plants are caught")
