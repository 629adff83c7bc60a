# Writes OUT (a C++ source) with the program's version and build flags. Run at every build:
# the version is PROJECT_VERSION, followed by what `git describe` says when SOURCE_DIR is a git
# checkout; the file is rewritten only when its text changes, so a build that changed nothing
# rebuilds nothing.
set(version "${PROJECT_VERSION}")
find_program(GIT git)
if(GIT)
  # Only a checkout of this project counts: sources unpacked inside some other repository are not.
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(NOT top STREQUAL source)
      set(failed 1)
    endif()
  endif()
  if(NOT failed)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --always --dirty
                    OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
  endif()
  if(NOT failed AND NOT described STREQUAL "")
    set(version "${version} (git ${described})")
  endif()
endif()
string(REPLACE "\\" "\\\\" flags "${BUILD_FLAGS}")
string(REPLACE "\"" "\\\"" flags "${flags}")
set(text "// Written by cmake/version.cmake at build time.
#include \"run/build_info.h\"

const char* project_version() { return \"${version}\"; }
const char* build_flags() { return \"${flags}\"; }
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
