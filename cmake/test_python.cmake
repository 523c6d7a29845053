# The Python interpreter that every test written in Python, and every test
# that starts Python, is run with: found once, here. It must import PyYAML
# and jsonschema (Debian: python3-yaml, python3-jsonschema), so the first
# python3 on the search path that cannot is passed over; a version manager's
# python3 early on PATH often lacks Debian's modules. Name another with
# -DSTACKSHOT_PYTHON3=PATH. A launcher (such as a version manager's shim) is
# replaced by the interpreter it starts, so the tests do not depend on the
# launcher's environment, which some of them clear.

function(stackshot_python_has_test_modules result candidate)
  execute_process(COMMAND ${candidate} -c "import yaml, jsonschema"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

find_program(STACKSHOT_PYTHON3 NAMES python3 python
  VALIDATOR stackshot_python_has_test_modules
  NO_CMAKE_FIND_ROOT_PATH
  DOC "Python interpreter of the tests; it must import yaml and jsonschema")

if(STACKSHOT_PYTHON3)
  set(usable TRUE)
  stackshot_python_has_test_modules(usable ${STACKSHOT_PYTHON3})
  if(NOT usable)
    message(FATAL_ERROR "STACKSHOT_PYTHON3 (${STACKSHOT_PYTHON3}) cannot import yaml and jsonschema "
                        "(Debian: python3-yaml, python3-jsonschema)")
  endif()
  execute_process(COMMAND ${STACKSHOT_PYTHON3} -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(interpreter AND NOT interpreter STREQUAL STACKSHOT_PYTHON3)
    set(STACKSHOT_PYTHON3 ${interpreter} CACHE FILEPATH
        "Python interpreter of the tests; it must import yaml and jsonschema" FORCE)
  endif()
  message(STATUS "Python of the tests: ${STACKSHOT_PYTHON3}")
elseif(CMAKE_HOST_WIN32)
  message(STATUS "No python3 that imports yaml and jsonschema: the Python tests are not registered")
else()
  message(FATAL_ERROR "No python3 that imports yaml and jsonschema was found, and the tests need one "
                      "(Debian: python3 python3-yaml python3-jsonschema); pass -DSTACKSHOT_PYTHON3=PATH "
                      "or -DSTACKSHOT_TESTS=OFF")
endif()
