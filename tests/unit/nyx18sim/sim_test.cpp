// The simulator's machine and loaders, on the installed device descriptions.
// The instruction words are written by hand from the word layouts, never
// taken from the assembler, so that the two check each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "chipinfo.h"
#include "simcore.h"
#include "simload.h"

namespace {

ChipInfo *device(const char *name) {
  static std::vector<std::pair<std::string, ChipInfo *>> loaded;
  for (auto &d : loaded)
    if (d.first == name) return d.second;
  std::string dat = std::string(ORVIK_STAGE) + "/nyx/dat/nyxc-18.ini";
  ChipInfo *ci = chip_find(dat.c_str(), name);
  loaded.emplace_back(name, ci);
  return ci;
}

/* A register, a wide register (FSR0-2, TBLPTR), "W", or an address 0xNNN. */
struct Reg {
  uint32_t addr;
  int bytes;
};

Reg reg(ChipInfo *ci, const std::string &name) {
  if (name == "W") return {sim.aW, 1};
  if (name.rfind("0x", 0) == 0) return {(uint32_t)strtoul(name.c_str() + 2, nullptr, 16), 1};
  if (name == "TBLPTR") return {sim.aTblptr[0], 3};
  if (name.size() == 4 && name.rfind("FSR", 0) == 0) return {sim.aFsr[name[3] - '0'][0], 2};
  ChipSfr *s = chip_findSfr(ci, name.c_str());
  EXPECT_NE(s, nullptr) << name;
  return {s ? s->sfr_address : 0, 1};
}

/* "NAME=HEX NAME=HEX ..." applied to (set) or compared with (check) the machine. */
void eachSetting(const char *text, void (*fn)(ChipInfo *, Reg, uint32_t, const std::string &), ChipInfo *ci) {
  std::string s = text ? text : "";
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find(' ', p);
    if (e == std::string::npos) e = s.size();
    std::string item = s.substr(p, e - p);
    p = e + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    fn(ci, reg(ci, name), (uint32_t)strtoul(item.c_str() + eq + 1, nullptr, 16), name);
  }
}

void setReg(ChipInfo *, Reg r, uint32_t v, const std::string &) {
  for (int b = 0; b < r.bytes; b++) {
    uint32_t a = r.addr + b;
    /* FSRnH follows FSRnL; TBLPTRH and U follow L: the devices lay them out so. */
    sim_poke(a, (uint8_t)(v >> (8 * b)));
  }
}

void checkReg(ChipInfo *, Reg r, uint32_t v, const std::string &name) {
  uint32_t got = 0;
  for (int b = 0; b < r.bytes; b++) got |= (uint32_t)sim_peek(r.addr + b) << (8 * b);
  EXPECT_EQ(got, v) << name;
}

struct Case {
  const char *what;
  const char *device;
  std::vector<uint16_t> words;   /* at address 0 */
  uint32_t farAddr;              /* further words, or 0 */
  std::vector<uint16_t> far;
  const char *start;
  const char *expect;
  int cycles;                    /* -1: not checked */
  SimStop stop;
  uint32_t stopPc;               /* checked unless ~0 */
};

const uint16_t HALT = 0x0001;

const Case kCases[] = {
  {"movlw 0x7F; addlw 1 sets DC, OV and N", "NYX18ZQT1", {0x0E7F, 0x0F01, HALT}, 0, {}, "", "W=80 STATUS=1A", 2,
   SIM_HALT, 4},
  {"subwf then subwfb: 0x0100 - 0x0001 over two bytes", "NYX18ZQT1",
   {0x0E01, 0x5E20, 0x0E00, 0x5A21, HALT}, 0, {}, "0x20=00 0x21=01", "0x20=FF 0x21=00 STATUS=07", 4, SIM_HALT, 8},
  {"cpfsgt skips a two-word goto, whose second word runs as a nop", "NYX18ZQT1", {0x6420, 0xEF80, 0xF000, HALT},
   0, {}, "W=01 0x20=05", "", 3, SIM_HALT, 6},
  {"cpfsgt not skipping: the goto is taken", "NYX18ZQT1", {0x6420, 0xEF80, 0xF000, HALT}, 0x100, {HALT},
   "W=05 0x20=05", "", 3, SIM_HALT, 0x100},
  {"bz +2 taken skips one word", "NYX18ZQT1", {0xE001, 0x0E11, 0x0E22, HALT}, 0, {}, "STATUS=04", "W=22", 3,
   SIM_HALT, 6},
  {"bz +2 not taken", "NYX18ZQT1", {0xE001, 0x0E11, 0x0E22, HALT}, 0, {}, "STATUS=00", "W=22", 3, SIM_HALT, 6},
  {"bnz $+4 (0xE101) taken passes over the bra", "NYX18ZQT1", {0xE101, 0xD001, 0x0E33, HALT}, 0, {},
   "W=00 STATUS=00", "W=33", 3, SIM_HALT, 6},
  {"bnz $+4 not taken reaches the bra", "NYX18ZQT1", {0xE101, 0xD001, 0x0E33, HALT}, 0, {}, "W=00 STATUS=04",
   "W=00", 3, SIM_HALT, 6},
  {"call 0x1234,1 then return 1 restores W, STATUS and BSR", "NYX18ZQT1", {0x0E5A, 0x0103, 0xED1A, 0xF009, HALT},
   0x1234, {0x0E00, 0x0107, 0x0900, 0x0013}, "STATUS=01", "W=5A BSR=03 STATUS=01", 9, SIM_HALT, 8},
  {"movf plusw2,w with W = 0xFF reads FSR2 - 1", "NYX18ZQT1", {0x50FC, HALT}, 0, {},
   "W=FF FSR2=0150 0x14F=42 0x150=11", "W=42 FSR2=0150", 1, SIM_HALT, 2},
  {"movwf postinc0 then preinc0 move FSR0", "NYX18ZQT1", {0x6EEB, 0x6EED, HALT}, 0, {}, "W=3C FSR0=0200",
   "0x200=3C 0x201=A5 0x202=3C FSR0=0202", 2, SIM_HALT, 4},
  {"tblrd*+ at 0x00FFFF moves TBLPTR to 0x010000", "NYX18ZQT1", {0x0009, HALT}, 0, {}, "TBLPTR=00FFFF",
   "TBLPTR=010000 TABLAT=FF", 2, SIM_HALT, 2},
  {"tblrd+* reads the byte after TBLPTR", "NYX18ZQT1", {0x000B, HALT, 0x1234}, 0, {}, "TBLPTR=000003",
   "TBLPTR=000004 TABLAT=34", 2, SIM_HALT, 2},
  {"lfsr 2,0x123 as EE21 F023 on an NYX18 core", "NYX18ZQT1", {0xEE21, 0xF023, HALT}, 0, {}, "", "FSR2=0123", 2,
   SIM_HALT, 4},
  {"lfsr 2,0x123 as EE20 F123 on an NYX18X core", "NYX18J02", {0xEE20, 0xF123, HALT}, 0, {}, "", "FSR2=0123", 2,
   SIM_HALT, 4},
  {"movwf 0x80,a on NYX18ZQ04 writes 0x1F80", "NYX18ZQ04", {0x6E80, HALT}, 0, {}, "W=77", "0x1F80=77", 1,
   SIM_HALT, 2},
  {"banked movwf uses BSR cut to BSRBITS", "NYX18ZQ04", {0x0123, 0x6F10, HALT}, 0, {}, "W=99", "0x310=99 BSR=03",
   2, SIM_HALT, 4},
  {"32 nested calls on a 31-level device overflow", "NYX18ZQT1", {0xDFFF}, 0, {}, "", "STKPTR=1F", 62,
   SIM_OVERFLOW, 0},
  {"return with an empty stack underflows", "NYX18ZQT1", {0x0012}, 0, {}, "", "", 0, SIM_UNDERFLOW, 0},
  {"movlw 3; L: decfsz wreg,f; bra L takes 9 cycles", "NYX18ZQT1", {0x0E03, 0x2EF3, 0xD7FE, HALT}, 0, {}, "",
   "W=00", 9, SIM_HALT, 6},
  {"nop2 (0xD000) costs 2, a lone second word 1", "NYX18ZQT1", {0xD000, 0xF123, 0x0000, HALT}, 0, {}, "", "", 4,
   SIM_HALT, 6},
  {"0x0015 is undefined", "NYX18ZQT1", {0x0000, 0x0015}, 0, {}, "", "", 1, SIM_UNDEFINED, 2},
  {"addfsr is undefined without --xinst", "NYX18J02", {0xE801}, 0, {}, "", "", 0, SIM_UNDEFINED, 0},
  {"trap stops", "NYX18ZQT1", {0x00E0}, 0, {}, "", "", 0, SIM_TRAP, 0},
  {"the trap word of the X core", "NYX18J02", {0x00C0}, 0, {}, "", "", 0, SIM_TRAP, 0},
  {"sleep stops as halt does", "NYX18ZQT1", {0x0003}, 0, {}, "", "", 0, SIM_SLEEP, 0},
  {"rlcf through C, rrncf, swapf", "NYX18ZQT1", {0x3620, 0x4221, 0x3A22, HALT}, 0, {},
   "STATUS=01 0x20=80 0x21=01 0x22=A5", "0x20=01 0x21=80 0x22=5A STATUS=11", 3, SIM_HALT, 6},
  {"mulwf and negf", "NYX18ZQT1", {0x0220, 0x6C21, HALT}, 0, {}, "W=F0 0x20=10 0x21=01",
   "PRODL=00 PRODH=0F 0x21=FF STATUS=10", 2, SIM_HALT, 4},
  {"daw after a BCD addition 0x38 + 0x45", "NYX18ZQT1", {0x0E38, 0x0F45, 0x0007, HALT}, 0, {}, "", "W=83", 3,
   SIM_HALT, 6},
  {"movff moves between banks", "NYX18ZQT1", {0xC123, 0xF456, HALT}, 0, {}, "0x123=6B", "0x456=6B", 2, SIM_HALT,
   4},
  {"movffl moves 14-bit addresses over three words", "NYX18ZQ04",
   /* src 0x1123, dst 0x1456 */ {0x0064, 0xF48D, 0xF456, HALT}, 0, {}, "0x1123=6C", "0x1456=6C", 3, SIM_HALT, 6},
  {"movwf pcl jumps to PCLATH:W", "NYX18ZQT1", {0x0E01, 0x6EE3, 0x0E20, 0x6EE2, HALT}, 0x120, {HALT}, "", "", 5,
   SIM_HALT, 0x120},
  {"movf pcl latches the next address's upper byte", "NYX18ZQT1", {0xEF80, 0xF000}, 0x100, {0x50E2, HALT}, "",
   "W=02 PCLATH=01", 3, SIM_HALT, 0x102},
  {"push, then pop leaves the stack empty", "NYX18ZQT1", {0x0005, 0x0006, HALT}, 0, {}, "", "STKPTR=00", 2,
   SIM_HALT, 4},
  {"rcall and retlw", "NYX18ZQT1", {0xD801, HALT, 0x0C42}, 0, {}, "", "W=42", 4, SIM_HALT, 2},
};

class SimCases : public ::testing::TestWithParam<Case> {};

TEST_P(SimCases, RunsToTheExpectedState) {
  const Case &c = GetParam();
  ChipInfo *ci = device(c.device);
  ASSERT_NE(ci, nullptr);
  ASSERT_EQ(sim_setup(ci, 0), nullptr);
  sim_loadWords(0, c.words.data(), (uint32_t)c.words.size());
  if (!c.far.empty()) sim_loadWords(c.farAddr, c.far.data(), (uint32_t)c.far.size());
  eachSetting(c.start, setReg, ci);
  SimStop stop = sim_run(1000);
  EXPECT_EQ(stop, c.stop) << sim_stopText();
  if (c.stopPc != ~0u) {
    EXPECT_EQ(sim.pc, c.stopPc);
  }
  if (c.cycles >= 0) {
    EXPECT_EQ(sim.cycles, (uint64_t)c.cycles);
  }
  eachSetting(c.expect, checkReg, ci);
}

INSTANTIATE_TEST_SUITE_P(Words, SimCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

TEST(SimStops, TextsNameTheReason) {
  ASSERT_EQ(sim_setup(device("NYX18ZQT1"), 0), nullptr);
  const uint16_t words[] = {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0015};
  sim_loadWords(0, words, 9);
  EXPECT_EQ(sim_run(1000), SIM_UNDEFINED);
  EXPECT_STREQ(sim_stopText(), "undefined instruction 0x0015 at 000010");
  ASSERT_EQ(sim_setup(device("NYX18ZQT1"), 0), nullptr);
  const uint16_t loop[] = {0xD7FF};
  sim_loadWords(0, loop, 1);
  EXPECT_EQ(sim_run(100), SIM_CYCLE_LIMIT);
  EXPECT_EQ(sim.cycles, 100u);
  EXPECT_STREQ(sim_stopText(), "cycle limit");
  const uint16_t rec[] = {0xDFFF};
  ASSERT_EQ(sim_setup(device("NYX18ZQT1"), 0), nullptr);
  sim_loadWords(0, rec, 1);
  sim_run(1000);
  EXPECT_STREQ(sim_stopText(), "stack overflow");
}

/* With --xinst: the extended words, and access addresses below 0x60 as
** [FSR2 + f]. */
TEST(SimExtended, IndexedAddressingAndTheExtendedWords) {
  ASSERT_EQ(sim_setup(device("NYX18J02"), 1), nullptr);
  const uint16_t words[] = {
    0xEE20, 0xF200,  /* lfsr 2,0x200 */
    0xEA77,          /* pushl 0x77: [0x200] = 0x77, FSR2 = 0x1FF */
    0x0E05, 0x6E03,  /* movlw 5; movwf [3]: [0x202] = 5 */
    0xEB81, 0xF004,  /* movss [1],[4]: [0x203] = [0x200] */
    0xE882,          /* addfsr 2,2: FSR2 = 0x201 */
    0xEB02, 0xF300,  /* movsf [2],0x300: [0x300] = [0x203] */
    HALT};
  sim_loadWords(0, words, sizeof words / 2);
  EXPECT_EQ(sim_run(1000), SIM_HALT);
  EXPECT_EQ(sim_peek(0x200), 0x77);
  EXPECT_EQ(sim_peek(0x202), 0x05);
  EXPECT_EQ(sim_peek(0x203), 0x77);
  EXPECT_EQ(sim_peek(0x300), 0x77);
  EXPECT_EQ(sim_fsr(2), 0x201u);
  EXPECT_EQ(sim_peek(0x03), 0xA5);  /* COMMON itself untouched */

  /* callw to PCLATH:W, then subulnk returns and moves FSR2 down. */
  ASSERT_EQ(sim_setup(device("NYX18J02"), 1), nullptr);
  const uint16_t call[] = {0x0E01, 0x6EE3, 0x0E40, 0x0014, HALT};
  const uint16_t callee[] = {0xE9C3};
  sim_loadWords(0, call, 5);
  sim_loadWords(0x140, callee, 1);
  EXPECT_EQ(sim_run(1000), SIM_HALT);
  EXPECT_EQ(sim.pc, 8u);
  EXPECT_EQ(sim_fsr(2), 0xFFDu);
  EXPECT_EQ(sim.cycles, 7u);
}

/* An interrupt taken in a loop: the handler runs once, its retfie 1 comes
** back with W, STATUS and BSR as they were and the enable bit set again.
** On a device with a vector table the handler is the table word << 2 and
** the level's INTSTAT bit is set while it runs. */
TEST(SimInterrupts, HandlerRunsOnceAndReturnsFast) {
  for (const char *dev : {"NYX18ZQT1", "NYX18ZQ03"}) {
    SCOPED_TRACE(dev);
    ChipInfo *ci = device(dev);
    ASSERT_EQ(sim_setup(ci, 0), nullptr);
    int vectored = sim.hasIvt;
    const uint16_t start[] = {0xEF10, 0xF000};                  /* goto 0x20 */
    const uint16_t handler[] = {0x0E00, 0x0105, 0x0900,         /* movlw 0; movlb 5; iorlw 0 */
                                (uint16_t)(0x5000 | (sim.aIntstat >= 0 ? sim.aIntstat & 0xFF : 0x30)),
                                0x6E31,                         /* movwf 0x31: INTSTAT as seen */
                                0x2A30, 0x0011};                /* incf 0x30,f; retfie 1 */
    const uint16_t main[] = {0x8ED0, 0x0E66, 0x0102, 0xD7FF};   /* bsf INTCON,7; movlw 0x66; movlb 2; L: bra L */
    sim_loadWords(0, start, 2);
    uint32_t at = 0x08;
    if (vectored) {
      const uint16_t entry[] = {0x0010};                        /* source 8 -> 0x40 */
      sim_loadWords(0x08 + 2 * 8, entry, 1);
      at = 0x40;
    }
    sim_loadWords(at, handler, 7);
    sim_loadWords(0x20, main, 4);
    if (vectored)
      sim_addIrq(50, 1, 8);
    else
      sim_addIrq(50, 1, 0);
    EXPECT_EQ(sim_run(200), SIM_CYCLE_LIMIT);
    EXPECT_EQ(sim_peek(0x30), 0xA6);
    EXPECT_EQ(sim_w(), 0x66);
    EXPECT_EQ(sim_bsr(), 0x02);
    EXPECT_EQ(sim_status(), 0x00);
    EXPECT_EQ(sim.pc, 0x26u);
    EXPECT_EQ(sim_peek(0xFD0) & 0x80, 0x80);
    if (vectored) {
      EXPECT_EQ(sim_peek(0x31), sim.intstatHigh);
      EXPECT_EQ(sim_peek((uint32_t)sim.aIntstat), 0);
    }
  }
}

TEST(SimInterrupts, DisabledRequestWaits) {
  ASSERT_EQ(sim_setup(device("NYX18ZQT1"), 0), nullptr);
  const uint16_t words[] = {0xEF10, 0xF000};
  const uint16_t handler[] = {0x2A30, 0x0011};
  /* L: bra L with GIE clear until 0x24 sets it after 20 cycles of a loop. */
  const uint16_t main[] = {0x0E0A, 0x2EF3, 0xD7FE, 0x8ED0, 0xD7FF};
  sim_loadWords(0, words, 2);
  sim_loadWords(0x08, handler, 2);
  sim_loadWords(0x20, main, 5);
  sim_addIrq(5, 1, 0);
  sim_run(100);
  EXPECT_EQ(sim_peek(0x30), 0xA6);
}

/* With IPEN set a low-level request goes to 0x18 and needs bit 6 and bit 7
** of INTCON (bit 7 clear holds every level off, as while a high-level
** handler runs); it clears bit 6, and retfie sets it again. */
TEST(SimInterrupts, LowLevelWithPriorities) {
  ChipInfo *ci = device("NYX18ZQT1");
  ASSERT_EQ(sim_setup(ci, 0), nullptr);
  const uint16_t start[] = {0xEF10, 0xF000};
  const uint16_t low[] = {0x50D0, 0x6E31, 0x2A30, 0x0010};  /* movf INTCON,w; movwf 0x31; incf 0x30; retfie */
  /* bsf RCON,IPEN; bsf INTCON,6; count down 10; bsf INTCON,7; L: bra L */
  const uint16_t main[] = {0x8E6F, 0x8CD0, 0x0E0A, 0x2EF3, 0xD7FE, 0x8ED0, 0xD7FF};
  sim_loadWords(0, start, 2);
  sim_loadWords(0x18, low, 4);
  sim_loadWords(0x20, main, 7);
  sim_addIrq(5, 0, 0);
  EXPECT_EQ(sim_run(200), SIM_CYCLE_LIMIT);
  EXPECT_EQ(sim_peek(0x30), 0xA6);
  EXPECT_EQ(sim_peek(0x31), 0x80);           /* bit 6 clear in the handler */
  EXPECT_EQ(sim_peek(0xFD0), 0xC0);          /* and set again by retfie */
  EXPECT_EQ(sim.pc, 0x2Cu);
}

/* Files whose records would store outside program memory, or are no
** records, are refused before anything of them is stored. */
struct LoadCase {
  const char *what;
  int kind;  /* 0 HEX, 1 binary, 2 symbols */
  const char *text;
  size_t size;  /* binary: bytes of 0x11 */
  const char *error;  /* part of the message, or null for success */
};

const LoadCase kLoads[] = {
  {"a HEX image with an extended linear address", 0, ":020000040000FA\n:0400000012345678E8\n:00000001FF\n", 0,
   nullptr},
  {"configuration bytes are dropped", 0, ":020000040030CA\n:02000000FFFF00\n:00000001FF\n", 0, nullptr},
  {"a byte past program memory", 0, ":020000040001F9\n:0100000011EE\n:00000001FF\n", 0, "outside program memory"},
  {"a record running over the end", 0, ":02FFFF001122CD\n:00000001FF\n", 0, "outside program memory"},
  {"a segment address past program memory", 0, ":020000021000EC\n:0100000011EE\n:00000001FF\n", 0,
   "outside program memory"},
  {"a bad checksum", 0, ":0400000012345678E9\n:00000001FF\n", 0, "bad checksum"},
  {"a count that does not match", 0, ":0500000012345678E8\n:00000001FF\n", 0, "not a HEX record"},
  {"a line that is no record", 0, "hello\n", 0, "not a HEX record"},
  {"odd digits", 0, ":0400000012345678E\n:00000001FF\n", 0, "not a HEX record"},
  {"an unknown record type", 0, ":0400000512345678E3\n:00000001FF\n", 0, "record type 05"},
  {"no end record", 0, ":0400000012345678E8\n", 0, "no end record"},
  {"a binary image filling program memory", 1, nullptr, 0x10000, nullptr},
  {"a binary image one byte too long", 1, nullptr, 0x10001, "byte at 0x10000 outside program memory"},
  {"symbols", 2, "0000 start\n0F63 _lata\n\n  0120\t_x  \n", 0, nullptr},
  {"the linker's detailed form", 2,
   "m.obj\n_x 120 0 BANK0 1\nstart 0 0 CODE 0\nwreg reg 5\n_a stk 2\nAS _z key:7\n%segments\n_y 0 3 CODE 0 0\n", 0,
   nullptr},
  {"the detailed form without classes", 2, "_x 120 -10\nstart 0\n", 0, nullptr},
  {"a lone address between short lines", 2, "0120 _x\n0120\n", 0, "not a symbol line"},
  {"a value that is no number", 2, "_x 12G 0 CODE 0\n", 0, "not a symbol line"},
  {"a space that is no number", 2, "_x 120 0 CODE x\n", 0, "not a symbol line"},
  {"a third field", 2, "0120 _x ABS\n", 0, "not a symbol line"},
  {"a symbol past the program space", 2, "400000 _x\n", 0, "out of range"},
};

class SimLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SimLoads, ChecksBeforeStoring) {
  const LoadCase &c = GetParam();
  ASSERT_EQ(sim_setup(device("NYX18ZQT1"), 0), nullptr);
  simload_reset();
  char path[] = "/tmp/nyx18simXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *fp = fdopen(fd, "wb");
  if (c.text)
    fputs(c.text, fp);
  else
    for (size_t i = 0; i < c.size; i++) fputc(0x11, fp);
  fclose(fp);
  const char *err = c.kind == 0 ? simload_hex(path) : c.kind == 1 ? simload_bin(path) : simload_sym(path);
  unlink(path);
  if (c.error == nullptr) {
    EXPECT_EQ(err, nullptr) << err;
  } else {
    ASSERT_NE(err, nullptr);
    EXPECT_NE(strstr(err, c.error), nullptr) << err;
  }
  if (c.kind == 0 && c.error == nullptr && strstr(c.what, "linear")) {
    EXPECT_EQ(sim.prog[0], 0x12);
    EXPECT_EQ(sim.prog[3], 0x78);
  }
  if (c.kind == 0 && c.error != nullptr) {
    EXPECT_EQ(sim.prog[0xFFFF], 0xFF);
  }
  if (c.kind == 2 && c.error == nullptr) {
    uint32_t a;
    ASSERT_TRUE(simload_symbol("_x", &a));
    EXPECT_EQ(a, 0x120u);
    ASSERT_TRUE(simload_symbol("start", &a));
    EXPECT_EQ(a, 0u);
    EXPECT_FALSE(simload_symbol("_y", &a));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SimLoads, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase> &i) { return "case" + std::to_string(i.index); });

}  // namespace
