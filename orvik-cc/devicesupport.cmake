# cmake -DNYXC=... -DNYXC18=... -DOUT=... -P devicesupport.cmake: writes the
# installation's device-support file from the device lists of the two
# staged classic drivers, nyxc's devices first.  Each device is the one
# attribute of an element below its driver's element.  A driver that fails
# stops the build rather than leave an install with too few devices.
set(body "")
foreach(pair "nyxc;${NYXC}" "nyxc18;${NYXC18}")
  list(GET pair 0 driver)
  list(GET pair 1 program)
  execute_process(COMMAND "${program}" --chipinforaw RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --chipinforaw failed (${rc}): ${err}")
  endif()
  string(APPEND body "  <${driver}>\n")
  # A heading line (";name:...") names no device; the lines become a list after it.
  string(REGEX REPLACE "(^|\n);[^\n]*" "\\1" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":.*" "" name "${line}")
    string(STRIP "${name}" name)
    if(name STREQUAL "")
      continue()
    endif()
    string(REPLACE "&" "&amp;" name "${name}")
    string(REPLACE "<" "&lt;" name "${name}")
    string(REPLACE ">" "&gt;" name "${name}")
    string(REPLACE "\"" "&quot;" name "${name}")
    string(APPEND body "    <device name=\"${name}\"/>\n")
  endforeach()
  string(APPEND body "  </${driver}>\n")
endforeach()
set(text "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<deviceSupport>\n${body}</deviceSupport>\n")
file(WRITE "${OUT}" "${text}")
