#!/usr/bin/env bash
# Install the Debian packages the build and the tests need; apt-get runs only
# when something is missing, so a second run costs nothing.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
      libelf-dev libtclap-dev libpugixml-dev libzip-dev
      zip unzip libxml2-utils tidy
      binutils         # ar: what the test stand-in of the outside TAMB archiver runs
      make             # the Makefile builds of the driver tests and examples/Makefile
      srecord          # srec_info and srec_cat check the Intel HEX outputs in the tests
      python3-crccheck # the CRC-16/BUYPASS reference for romgen's UBROF check values
      python3-networkx graphviz  # these two only check zel-ccov's graphs in the tests
      python3-junitparser        # reads the test-suite XML reports as CI servers do
      # Independent readers of quillon's ELF/DWARF output in the tests:
      # llvm-dwarfdump and llvm-readelf, gdb, eu-readelf and libdwarf's dwarfdump.
      llvm gdb elfutils dwarfdump
      clang                      # the big-endian MIPS object the ELF dump test reads
      bsdutils                   # script: a terminal for the code generators' prompt tests
      # The differential tests (tests/difftest): csmith's programs, built
      # with avr-gcc and run on simavr for the reference; creduce reduces
      # what they find.  tamb-pa's link test links its rewritten objects
      # with binutils-avr's linker and default link script.
      csmith libcsmith-dev gcc-avr binutils-avr avr-libc simavr creduce)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
