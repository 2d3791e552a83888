# orvik_rule_table(PREFIX TARGET_DEF RULES...): runs the pattern-table
# generator cgrules over the target description and the rule sources, in
# the order given, into ${CMAKE_BINARY_DIR}/generated/: PREFIX_rules.cpp,
# PREFIX_rules.h and PREFIX_rules.lst.  Sets ${PREFIX}_RULES_CPP to the
# generated source for the library that compiles it.
function(orvik_rule_table prefix targetdef)
  set(dir "${CMAKE_BINARY_DIR}/generated")
  set(out "${dir}/${prefix}_rules.cpp" "${dir}/${prefix}_rules.h" "${dir}/${prefix}_rules.lst")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND cgrules "${targetdef}" "${prefix}" "${dir}" ${ARGN}
    DEPENDS cgrules "${targetdef}" ${ARGN}
    COMMENT "Generating the ${prefix} pattern table"
    VERBATIM)
  set(${prefix}_RULES_CPP "${dir}/${prefix}_rules.cpp" PARENT_SCOPE)
endfunction()
