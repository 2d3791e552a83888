# The NYX18 runtime library: the routines of nyx/sources/nyx18/rt (the
# arithmetic the code generator calls by name), compiled to intermediate
# code by the staged driver, with the options each library variant stands
# for, and packed into the intermediate-code library the code generator
# reads for every program, nyx/lib/<clib>/nyx18-intlib-mrb-<d>-<f>-<o>.lpp.
# The code generator reads that library for every program (the standard
# library only while the C library is on), so the routines are there
# whenever it calls them, and it takes only the modules whose names the
# program needs.  Output under BUILD/nyx18rt, never in the source tree.
#
# Only the variants a device can select are built; the others keep their
# empty placeholders (data/CMakeLists.txt):
#   c99: 32-bit float and double only (24-bit types are refused in C99
#        unless the C90 library is chosen, which reads the c90 directory);
#   c90: no 32-bit float with a 24-bit double (the double is then widened
#        to 32 bits).
# Each axis passes the driver's own options: --double and --float for the
# formats, --opt=speed or --opt=space.  Both C libraries hold the same
# routines, compiled by our own front end (--std=c90): the driver's C99
# front end is the outside clang, which the build does not have, and the
# sources are C90 (the C library shows only in the code generator's
# options, when it compiles a program).

set(ORVIK_RT_DIR "${CMAKE_CURRENT_SOURCE_DIR}/sources/nyx18/rt")
file(GLOB ORVIK_RT_SOURCES CONFIGURE_DEPENDS "${ORVIK_RT_DIR}/*.c")
file(GLOB ORVIK_RT_HEADERS CONFIGURE_DEPENDS "${ORVIK_RT_DIR}/*.h")
list(SORT ORVIK_RT_SOURCES)

# The modules of 8-byte routines.  The library variant does not depend on
# long long, and the driver's C90 front end has it off, so these modules
# are compiled with it on (the parser option and NYX18RT_LL) in every
# variant: a program built with long long then finds them, and one built
# without never calls them.
set(ORVIK_RT_LL_MODULES longlong flll)

# "clib double float" of every variant built; keep in step with the
# comment above, the driver's library names and tests/e2e/nyx18_rtlib.sh.
set(ORVIK_RT_VARIANTS "c90 d24 f24" "c90 d32 f24" "c90 d32 f32" "c99 d32 f32")

# What the driver reads while it compiles: its device file, the
# configuration data and the header every C compile includes.
set(ORVIK_RT_DRIVER_DATA "${ORVIK_STAGE}/nyx/dat/nyxc-18.ini" "${ORVIK_STAGE}/nyx/include/language_support.h")
foreach(sub cfgdata cfgmap)
  file(GLOB subFiles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/dat/${sub}/*")
  foreach(f ${subFiles})
    get_filename_component(n "${f}" NAME)
    list(APPEND ORVIK_RT_DRIVER_DATA "${ORVIK_STAGE}/nyx/dat/${sub}/${n}")
  endforeach()
endforeach()

set(ORVIK_RT_LIBS "")
set(ORVIK_RT_LIB_NAMES "")
foreach(variant ${ORVIK_RT_VARIANTS})
  separate_arguments(axes UNIX_COMMAND "${variant}")
  list(GET axes 0 clib)
  list(GET axes 1 d)
  list(GET axes 2 f)
  string(SUBSTRING "${d}" 1 -1 dbits)
  string(SUBSTRING "${f}" 1 -1 fbits)
  foreach(o sp sz)
    if(o STREQUAL "sp")
      set(opt speed)
    else()
      set(opt space)
    endif()
    set(name "nyx18-intlib-mrb-${d}-${f}-${o}")
    set(parns "")
    foreach(src ${ORVIK_RT_SOURCES})
      get_filename_component(base "${src}" NAME_WE)
      set(ll "")
      if(base IN_LIST ORVIK_RT_LL_MODULES)
        set(ll -R--longlong=on -DNYX18RT_LL)
      endif()
      # Each module compiles in a directory of its own holding copies of
      # its source and the headers, so that the intermediate code names
      # the file and nothing of the build tree.
      set(dir "${CMAKE_BINARY_DIR}/nyx18rt/${clib}/${name}/${base}")
      file(MAKE_DIRECTORY "${dir}")
      add_custom_command(OUTPUT "${dir}/${base}.parn"
        COMMAND ${CMAKE_COMMAND} -E copy ${ORVIK_RT_HEADERS} "${src}" "${dir}"
        COMMAND $<TARGET_FILE:nyxc18> -q --chip=NYX18ZQ01 --pass1 --std=c90 --double=${dbits} --float=${fbits}
                --opt=${opt} ${ll} "${base}.c"
        WORKING_DIRECTORY "${dir}"
        DEPENDS "${src}" ${ORVIK_RT_HEADERS} ${ORVIK_RT_DRIVER_DATA} nyxc18 preq parn
        COMMENT "Compiling the NYX18 runtime ${clib}/${name}: ${base}.c" VERBATIM)
      list(APPEND parns "${dir}/${base}.parn")
    endforeach()
    set(out "${ORVIK_STAGE}/nyx/lib/${clib}/${name}.lpp")
    add_custom_command(OUTPUT "${out}" COMMAND rtpack "${out}" ${parns} DEPENDS rtpack ${parns}
                       COMMENT "Packing the NYX18 runtime library ${clib}/${name}.lpp" VERBATIM)
    list(APPEND ORVIK_RT_LIBS "${out}")
    list(APPEND ORVIK_RT_LIB_NAMES "${clib}/${name}.lpp")
    install(FILES "${out}" DESTINATION "${ORVIK_INSTALL_REL}/nyx/lib/${clib}")
  endforeach()
endforeach()
add_custom_target(nyx18_runtime_libraries ALL DEPENDS ${ORVIK_RT_LIBS})
