# orvik_rule_table(PREFIX TARGET_DEF RULES... [GENERATOR gen]): runs a
# pattern-table generator (cgrules, the NYX18 build, unless GENERATOR names
# another build of it) over the target description and the rule sources,
# in the order given, into ${CMAKE_BINARY_DIR}/generated/: PREFIX_rules.cpp,
# PREFIX_rules.h and PREFIX_rules.lst.  Sets ${PREFIX}_RULES_CPP to the
# generated source for the library that compiles it.
function(orvik_rule_table prefix targetdef)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "GENERATOR" "")
  set(gen cgrules)
  if(arg_GENERATOR)
    set(gen "${arg_GENERATOR}")
  endif()
  set(dir "${CMAKE_BINARY_DIR}/generated")
  set(out "${dir}/${prefix}_rules.cpp" "${dir}/${prefix}_rules.h" "${dir}/${prefix}_rules.lst")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND ${gen} "${targetdef}" "${prefix}" "${dir}" ${arg_UNPARSED_ARGUMENTS}
    DEPENDS ${gen} "${targetdef}" ${arg_UNPARSED_ARGUMENTS}
    COMMENT "Generating the ${prefix} pattern table"
    VERBATIM)
  set(${prefix}_RULES_CPP "${dir}/${prefix}_rules.cpp" PARENT_SCOPE)
endfunction()
