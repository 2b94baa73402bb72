# Helpers shared by every folder's CMakeLists.

# qr770_deliverable(NAME SOURCES ...): a deliverable shared object named
# exactly NAME.so in the driver directory. Only symbols marked QR770_EXPORT
# (extern "C", default visibility) leave it.
function(qr770_deliverable name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN;${QR770_DRIVER_DIR}"
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${name} PRIVATE qr770platform)
endfunction()

# qr770_test(NAME SOURCES ... [LIBS libs...]): a GoogleTest program registered
# with CTest. Tests see the driver directory through QR770_DRIVER_DIR.
function(qr770_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(QR770_FUZZ)
    return() # the fuzz build holds the libraries and the fuzzers only
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qr770platform GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QR770_DRIVER_DIR="${QR770_DRIVER_DIR}"
    QR770_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QR770_DRIVER_DIR=${QR770_DRIVER_DIR}")
endfunction()

# qr770_fuzzer(NAME SOURCES ... [LIBS libs...] CORPUS dir): a libFuzzer target,
# built only with QR770_FUZZ under clang. Its committed corpus is replayed as a
# CTest case so every kept input stays a regression test.
function(qr770_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT QR770_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS} qr770platform)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(F_CORPUS)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${F_CORPUS})
  endif()
endfunction()
