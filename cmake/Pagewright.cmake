# Helpers shared by every folder's CMakeLists.txt.

# pw_add_library(<target> [SUBDIRS <folders...>] [DEPS <libs...>] [EXCLUDE <files...>])
# Builds every .cpp/.h/.ui of the current folder, and of the sub-folders
# named in SUBDIRS (relative to it), as one static library, less the files
# named in EXCLUDE (relative to the current folder); the include root is
# src/, so a sub-folder's header is included as "app/windows/Name.h".
# Other sub-folders are left alone: a library only grows into those it names.
function(pw_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;SUBDIRS" ${ARGN})
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(folder IN LISTS ARG_SUBDIRS)
    if(NOT IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "pw_add_library(${target}): no sub-folder \"${folder}\"")
    endif()
    list(APPEND dirs "${CMAKE_CURRENT_SOURCE_DIR}/${folder}")
  endforeach()
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.ui")
    list(APPEND sources ${found})
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(NOT sources MATCHES "\\.cpp")
    # A folder whose first code has not arrived yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# pw_add_test(<target> [DEPS <libs...>] [PLAIN_MAIN | WIDGETS])
# One GoogleTest program made of every .cpp of the current test folder;
# each test becomes its own CTest case. The main makes a QGuiApplication;
# PLAIN_MAIN gives a plain GoogleTest main with no Qt application (the PDF
# library), WIDGETS a QApplication (window-side libraries).
function(pw_add_test target)
  cmake_parse_arguments(ARG "PLAIN_MAIN;WIDGETS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  if(ARG_PLAIN_MAIN AND ARG_WIDGETS)
    message(FATAL_ERROR "pw_add_test(${target}): PLAIN_MAIN and WIDGETS exclude each other")
  elseif(ARG_PLAIN_MAIN)
    set(main pw_test_main_plain)
  elseif(ARG_WIDGETS)
    set(main pw_test_main_widgets)
  else()
    set(main pw_test_main_gui)
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${main})
  # A test program is built to be run once: it compiles a third faster at
  # -O1, and a quarter faster again with line tables only (a failure's
  # stack still names its files and lines), while the libraries it tests
  # keep their own optimisation.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>
                                           $<$<CONFIG:RelWithDebInfo>:-g1>)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
