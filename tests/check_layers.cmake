# SPDX-License-Identifier: MIT
# Run by the test layer_includes: each core layer compiles an include of its
# own layer and of the layers below it, and fails to compile an include of
# any layer above it, with exactly the include paths its library gives.
#   cmake -DCOMPILER=... -DDIRS_FILE=... -DWORK=... -DSOURCE=... -P check_layers.cmake
include(${DIRS_FILE})  # sets glossmith_dirs_<layer> for each layer

set(layers support data formats batch)
set(header_support support/errors.h)
set(header_data data/items.h)
set(header_formats formats/common.h)
set(header_batch batch/import.h)

file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(layer ${layers})
  set(flags -std=c++20 -fsyntax-only)
  foreach(dir ${glossmith_dirs_${layer}})
    list(APPEND flags -I${dir})
  endforeach()
  # Its own layer and every layer below it, in one file.
  set(source ${WORK}/${layer}_includes_below.cpp)
  set(text "")
  set(above FALSE)
  foreach(other ${layers})
    if(NOT above)
      string(APPEND text "#include \"${header_${other}}\"\n")
    else()
      # Each layer above it on its own.
      set(higher ${WORK}/${layer}_includes_${other}.cpp)
      file(WRITE ${higher} "#include \"${header_${other}}\"\n")
      execute_process(COMMAND ${COMPILER} ${flags} ${higher}
                      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(result EQUAL 0)
        string(APPEND failures "${layer}/ can include ${header_${other}} of a higher layer\n")
      elseif(NOT out MATCHES "${header_${other}}")
        string(APPEND failures "${layer}/ including ${header_${other}} failed for another reason:\n${out}\n")
      endif()
    endif()
    if(other STREQUAL layer)
      set(above TRUE)
    endif()
  endforeach()
  file(WRITE ${source} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    string(APPEND failures "${layer}/ cannot include its own layer and those below:\n${out}\n")
  endif()
endforeach()

# A path that climbs out of a layer ("data/../batch/...") would walk around
# the bases: no source writes one.
file(GLOB_RECURSE sources ${SOURCE}/support/* ${SOURCE}/data/* ${SOURCE}/formats/* ${SOURCE}/batch/*)
foreach(file ${sources})
  if(file MATCHES "\\.(h|cpp)$")
    file(STRINGS ${file} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
    if(climbing)
      string(APPEND failures "${file}: ${climbing}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "Every layer includes only itself and the layers below it")
