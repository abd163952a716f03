# SPDX-License-Identifier: MIT
# Include bases, one per folder. Every source writes its includes from the
# project root ("support/errors.h", "data/items.h"), but no target sees the
# project root itself: each folder gets a base of its own under the build
# folder, build/include/FOLDER/, holding nothing but a link FOLDER pointing at
# the sources. A library gives its base to the targets that link it, so an
# include reaches exactly the layers below it and an include against the
# direction (data/ including "batch/import.h") fails to compile. The test
# layer_includes (tests/check_layers.cmake) proves it for every pair.

set(GLOSSMITH_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)

# The base of FOLDER, made once per configure.
function(glossmith_include_base_dir folder out)
  set(base ${GLOSSMITH_INCLUDE_ROOT}/${folder})
  set(link ${base}/${folder})
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${base})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} RESULT result SYMBOLIC)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Cannot make the include base ${link}: ${result}")
    endif()
  endif()
  set(${out} ${base} PARENT_SCOPE)
endfunction()

# glossmith_include_base(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER...): TARGET
# includes "FOLDER/..." for each FOLDER.
function(glossmith_include_base target scope)
  foreach(folder ${ARGN})
    glossmith_include_base_dir(${folder} base)
    target_include_directories(${target} ${scope} ${base})
  endforeach()
endfunction()
