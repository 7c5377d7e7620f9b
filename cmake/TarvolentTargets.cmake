# Every target links the same Qt set. The libraries have no precompiled header: the one of
# QtCore, QtGui and QtWidgets was 300 MB, and loading it cost each source file more than parsing
# the Qt headers that file includes.
add_library(tg_qt INTERFACE)
target_link_libraries(tg_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::OpenGL Qt6::OpenGLWidgets
  Qt6::SerialPort)
target_include_directories(tg_qt INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(tg_qt INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(tg_qt INTERFACE QT_NO_KEYWORDS)
target_link_options(tg_qt INTERFACE -Wl,--as-needed)
# mold links the many test programs in a fraction of the time of GNU ld.
find_program(TG_MOLD mold)
if(TG_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12.1)
  target_link_options(tg_qt INTERFACE -fuse-ld=mold)
endif()

function(tg_use_automoc target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# Most of a library source's compile time is spent parsing the Qt headers it includes; compiled
# in batches, a library parses them once per batch (a batch of eight costs what two sources
# cost alone). Names in anonymous namespaces must therefore differ between the sources of one
# library. In a batch every source counts as an included file, so GCC would warn of each class
# that holds a file-local type, as it does for headers.
option(TG_UNITY_BUILD "Compile each library's sources in batches" ON)
set(TG_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a library")
function(tg_unity target)
  if(TG_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TG_UNITY_BATCH_SIZE})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tg_module(NAME folder-library DEPS ...): one static library per source folder,
# made of every source file in the folder itself.
function(tg_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC tg_qt ${ARG_DEPS})
  tg_use_automoc(${name})
  tg_unity(${name})
endfunction()

# tg_tests(DEPS ...): one CTest test per tst_*.cpp in the calling folder.
# Each test includes its own "tst_x.moc", so moc runs as one plain command per file instead of
# AUTOMOC's per-target pass (whose fixed cost, an extra mocs_compilation.cpp per target, outweighed many a test). Test code is built at -O1: it
# compiles a third faster and the code under test keeps the libraries' -O2.
function(tg_tests)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/helper_*.cpp)
  set(mocdir ${CMAKE_CURRENT_BINARY_DIR}/moc)
  set(helper_mocs)
  foreach(src ${helpers})
    get_filename_component(base ${src} NAME_WE)
    tg_moc_source(${src} ${mocdir}/${base}.moc)
    list(APPEND helper_mocs ${mocdir}/${base}.moc)
  endforeach()
  # QtTest and the QtCore it includes are half of what a test parses: every test shares one
  # precompiled header of it (making it costs as much as compiling several tests).
  if(NOT TARGET tg_tests_pch)
    add_library(tg_tests_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    tg_test_flags(tg_tests_pch)
    target_precompile_headers(tg_tests_pch PRIVATE <QtTest>)
  endif()
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    tg_moc_source(${src} ${mocdir}/${base}.moc)
    add_executable(${target} ${src} ${helpers} ${mocdir}/${base}.moc ${helper_mocs})
    tg_test_flags(${target} ${ARG_DEPS})
    target_include_directories(${target} PRIVATE ${mocdir})
    target_compile_definitions(${target} PRIVATE TG_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    target_precompile_headers(${target} REUSE_FROM tg_tests_pch)
    add_test(NAME ${folder}/${base} COMMAND bash ${PROJECT_SOURCE_DIR}/tools/own-display.sh $<TARGET_FILE:${target}>)
    # A home of its own per test: tests that run at the same time must not share the settings
    # file of Qt's test mode (~/.qttest) or the per-user folders. The software GPU's compiled
    # shaders are shared, though (its cache is safe across processes), so that every test and
    # every program a test starts does not compile the same shaders again.
    set(home ${CMAKE_CURRENT_BINARY_DIR}/home/${base})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${folder}/${base} PROPERTIES TIMEOUT ${TG_TEST_TIMEOUT}
      ENVIRONMENT "HOME=${home};MESA_SHADER_CACHE_DIR=${PROJECT_BINARY_DIR}/mesa-shader-cache")
    list(FIND TG_TEST_COSTS ${folder}/${base} at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET TG_TEST_COSTS ${at} cost)
      set_tests_properties(${folder}/${base} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# The compile and link settings every test program shares; a precompiled header serves only
# sources compiled with the flags it was made with, and GCC refuses it when a macro it saw has
# another value. So QtTest's build and source folders (which only QFINDTESTDATA reads, after the
# calling file's own folder) are the same for every test, and each test's data folder is defined
# on the test alone, where the header never saw it.
function(tg_test_flags target)
  target_link_libraries(${target} PRIVATE tg_qt Qt6::Test ${ARGN})
  target_compile_options(${target} PRIVATE -O1
    -UQT_TESTCASE_SOURCEDIR "-DQT_TESTCASE_SOURCEDIR=\"${PROJECT_SOURCE_DIR}/tests\"")
  set_target_properties(${target} PROPERTIES AUTOMOC OFF QT_TESTCASE_BUILDDIR ${PROJECT_BINARY_DIR}/tests)
endfunction()

# tg_moc_source(source output): the moc output that a source file includes at its end. moc writes
# an empty file when the source declares no Q_OBJECT class, so the output always exists.
function(tg_moc_source src out)
  add_custom_command(OUTPUT ${out}
    COMMAND Qt6::moc ${src} -o ${out}
    DEPENDS ${src} Qt6::moc
    VERBATIM)
  set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
endfunction()
