# Install layout shared by the build's staging tree and `cmake --install`.
# Programs are linked straight into the staged tree so that each one finds its
# layout from its own path exactly as when installed.
# ORVIK_VERSION (the project version) names the version directory; the
# registry reports it and the scripts read it from orvik-stage.sh.
set(ORVIK_VERSION "${PROJECT_VERSION}")
set(ORVIK_VERSION_DIR "v${ORVIK_VERSION}")
set(ORVIK_INSTALL_REL "orvik/${ORVIK_VERSION_DIR}")
set(ORVIK_STAGE "${CMAKE_BINARY_DIR}/stage/${ORVIK_INSTALL_REL}")
file(WRITE "${CMAKE_BINARY_DIR}/orvik-stage.sh"
     "# Written by the configure step; read by scripts/run-example.sh.
"
     "ORVIK_VERSION=${ORVIK_VERSION}
ORVIK_STAGE=${ORVIK_STAGE}
")

foreach(d bin docs include etc tamb vorasmx nyx-as/bin
          nyx/bin nyx/lib nyx/help nyx/include nyx/dat nyx/sources nyx/resources nyx/docs)
  file(MAKE_DIRECTORY "${ORVIK_STAGE}/${d}")
  install(DIRECTORY DESTINATION "${ORVIK_INSTALL_REL}/${d}")
endforeach()

# orvik_program(NAME DIR SOURCES...): an installed program written into DIR
# (relative to the version directory: bin, nyx/bin, nyx-as/bin).
function(orvik_program name dir)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORVIK_STAGE}/${dir}")
  install(TARGETS ${name} RUNTIME DESTINATION "${ORVIK_INSTALL_REL}/${dir}")
endfunction()

# orvik_test_program(NAME DIR SOURCES...): staged for the tests, never installed.
function(orvik_test_program name dir)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ORVIK_STAGE}/${dir}")
endfunction()

# orvik_stage_file(SRC DIR): copy a data file into the staged tree at build
# time and install it to the same place.
function(orvik_stage_file src dir)
  get_filename_component(fname "${src}" NAME)
  set(out "${ORVIK_STAGE}/${dir}/${fname}")
  add_custom_command(OUTPUT "${out}" COMMAND ${CMAKE_COMMAND} -E copy_if_different "${src}" "${out}"
                     DEPENDS "${src}" VERBATIM)
  string(MAKE_C_IDENTIFIER "stage_${dir}_${fname}" tgt)
  add_custom_target(${tgt} ALL DEPENDS "${out}")
  install(FILES "${src}" DESTINATION "${ORVIK_INSTALL_REL}/${dir}")
endfunction()
