/*
** Fuzz target "cgnyx18": the NYX18 code generator's intermediate-code
** reader, through a whole run of the code generator on the input for one
** device, the assembly going to /dev/null.  cg_resetAll puts every module
** back at the end of each input, so that the next one meets none of its
** symbols, trees or spaces.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "main.h"
#include "zelinstdir.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  /* The device descriptions come from the staged install tree. */
  zelinstdir_set(ORVIK_STAGE_DIR);
  fuzz_init();
  fuzz_setResetRoutine(cg_resetAll);
  fuzz_setExitRoutine(cg_exitRoutine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* The words the driver gives it for NYX18ZQ01, less the library inputs
  ** and the debug outputs. */
  static const char *const args[] = {
      "cgnyx18", "--emax=4294967295", "--cmode=mrb", "-Og9", "--std=c90", "--stdlib=c90", "-q", "--interrupts=0",
      "--ivtinit=none", "-C" ORVIK_STAGE_DIR "/nyx/dat/nyxc-18.ini", "-PNYX18ZQ01", "-PMS0:code:0@CODE=00h-03FFFhx4",
      "-PMS0:code:0@CONST=00h-0FFFFh", "-PMS0:code:0@SMALLCONST=0F00h-0FFFhx241", "-PMS0:code:0@MEDIUMCONST=0F00h-0FFFFh",
      "-PMS1:data:8@COMRAM=01h-05Fh", "-PMS1:data:0@ABS1=00h-0EFFh", "-PMS1:data:0@BIGRAM=01h-0EFFh",
      "-PMS1:data:0@RAM=060h-0FFh,0100h-01FFhx14", "-PMS1:data:8000@BANK0=060h-0FFh",
      "-PMS1:data:10000@BANK1=0100h-01FFh", "-PMS1:data:20000@BANK2=0200h-02FFh",
      "-PMS1:data:40000@BANK3=0300h-03FFh", "-PMS1:data:0@BANK4=0400h-04FFh", "-PMS1:data:0@BANK5=0500h-05FFh",
      "-PMS1:data:0@BANK6=0600h-06FFh", "-PMS1:data:0@BANK7=0700h-07FFh", "-PMS1:data:0@SFR=0F00h-0F5Fh",
      "-PMS4:config:0@CONFIG=0300000h-030000Dh", "-PMS3:eedata:0@EEDATA=0F00000h-0F000FFh",
      "-PMS5:idloc:0@IDLOC=0200000h-0200007h", "--cfgdata=" ORVIK_STAGE_DIR "/nyx/dat/cfgdata/nyx18zq01.cfgdata",
      "--cfgprefix=__CFG_", "--cgen_inc=" ORVIK_STAGE_DIR "/nyx/include/proc", "--stack=compiled", "-MLFSROK",
      "-Pcp=2", "-Perrata=0x1", "-Pramsize=0xEFF", "--addrqual=ignore", "--runtime=keep", "--runtime=init",
      "--runtime=clear", "--ll=0", "--undefints=ignore", "--pragmaconfig=as", "-A/dev/null", "@IN", nullptr};
  fuzzprog_run(cg_main, args, data, size, ".parn");
  return 0;
}
