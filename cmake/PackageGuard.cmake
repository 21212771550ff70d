# Runs inside cpack before the package is made: a release package never carries the
# main-thread checks of a test build (ZURORU_THREAD_CHECKS).
if(CPACK_ZURORU_THREAD_CHECKS AND NOT DEFINED ENV{ZURORU_PACKAGE_CHECK})
  message(FATAL_ERROR "this build folder was configured with -DZURORU_THREAD_CHECKS=ON (a test "
    "build); configure one without it for a package")
endif()
