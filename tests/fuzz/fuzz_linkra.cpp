/*
** Fuzz target "linkra": the linker's object and library readers, through a
** whole link of the input (an object, or a library: the readers tell them
** apart by their contents) with the classes and psect places the driver
** gives for NYX18ZQ01; the output, map and symbol file go to /dev/null.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "lkmain.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setExitRoutine(linkra_exitRoutine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const args[] = {
      "linkra", "-z", "-QNYX18ZQ01", "-o/dev/null", "-M/dev/null", "-h+/dev/null", "-ASTACK=082h-0EFFh",
      "-pstack=STACK", "-ACODE=00h-03FFFhx4", "-ACONST=00h-0FFFFh", "-ASMALLCONST=0F00h-0FFFhx241",
      "-AMEDIUMCONST=0F00h-0FFFFh", "-ACOMRAM=01h-05Fh", "-AABS1=00h-0EFFh", "-ABIGRAM=01h-0EFFh",
      "-ARAM=060h-0FFh,0100h-01FFhx14", "-ABANK0=060h-0FFh", "-ABANK1=0100h-01FFh", "-ASFR=0F00h-0F5Fh",
      "-ACONFIG=0300000h-030000Dh", "-AIDLOC=0200000h-0200007h", "-AEEDATA=0F00000h-0F000FFh",
      "-peeprom_data=EEDATA", "-pramtop=0F00h", "-preset_vec=00h,intcode,intcodelo,powerup,init",
      "-psmallconst=SMALLCONST", "-pmediumconst=MEDIUMCONST", "-pconst=CONST",
      "-prdata=COMRAM,nvrram=COMRAM,nvbit=COMRAM,rbss=COMRAM,rbit=COMRAM", "-pbss=RAM",
      "-pidata=CODE,irdata=CODE,ibigdata=CODE,ifardata=CODE", "-prparam=COMRAM", "@IN", nullptr};
  fuzzprog_run(linkra_main, args, data, size, ".obj");
  return 0;
}
