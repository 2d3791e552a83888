// The NYX12/NYX14 simulator's machine and image checks, on the installed
// device descriptions.  The instruction words are written by hand from the
// word layouts, never taken from the assembler, so that the two check each
// other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "chipinfo.h"
#include "sim14core.h"
#include "simload.h"

namespace {

// Looks a device up once and keeps the result for the whole run, so cases that share a device
// share one ChipInfo. A null result is kept as well; callers have to check for it.
ChipInfo *device(const char *name) {
  static std::vector<std::pair<std::string, ChipInfo *>> loaded;
  for (auto &d : loaded)
    if (d.first == name) return d.second;
  std::string dat = std::string(ORVIK_STAGE) + "/nyx/dat/nyxc.ini";
  ChipInfo *ci = chip_find(dat.c_str(), name);
  loaded.emplace_back(name, ci);
  return ci;
}

/* "NAME=HEX ..." with NAME one of W, FSR0, FSR1 (16 bits on the enhanced
** cores), OPTION, TRIS6, a register of the device or a banked address
** 0xNNN; applied to (set) or compared with (check) the machine. */
void eachSetting(ChipInfo *ci, const char *text, bool set) {
  // Items are split at blanks and handled from left to right. An empty text does nothing, and
  // repeated blanks give empty items that are skipped.
  std::string s = text;
  size_t p = 0;
  while (p < s.size()) {
    size_t e = s.find(' ', p);
    if (e == std::string::npos) e = s.size();
    std::string item = s.substr(p, e - p);
    p = e + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string name = item.substr(0, eq);
    // Values are hexadecimal without a prefix, so "W=80" means 0x80. got is read back in both
    // modes but compared only when checking.
    uint32_t v = (uint32_t)strtoul(item.c_str() + eq + 1, nullptr, 16), got;
    if (name == "W") {
      if (set) sim14_setW((uint8_t)v);
      got = sim14_w();
    } else if (name == "OPTION") {
      // OPTION and TRIS6 can only be checked; naming them in a start text changes nothing.
      got = sim14.option;
    } else if (name == "TRIS6") {
      got = sim14.tris[6];
    } else if (name == "FSR0" || name == "FSR1") {
      // The digit in the name selects the register pair, and a is the address of its low byte.
      int n = name[3] - '0';
      uint32_t a = n ? sim14.aFsr1 : sim14.aFsr;
      if (set) {
        sim14_poke(a, (uint8_t)v);
        // Only the enhanced core has a high half, stored one address above the low one: FSR0=8010
        // puts 0x10 at a and 0x80 at a + 1.
        if (sim14.core == SIM14_ENHANCED) sim14_poke(a + 1, (uint8_t)(v >> 8));
      }
      got = sim14_fsr(n);
    } else {
      uint32_t a;
      // True only if the name begins with 0x; other names are looked up among the device's
      // registers.
      if (name.rfind("0x", 0) == 0) {
        a = (uint32_t)strtoul(name.c_str() + 2, nullptr, 16);
      } else {
        ChipSfr *r = chip_findSfr(ci, name.c_str());
        // A failed assertion returns from eachSetting alone, so the remaining items are skipped
        // while the calling test goes on. The function must stay void for this macro to compile.
        ASSERT_NE(r, nullptr) << name;
        a = r->sfr_address;
      }
      if (set) sim14_poke(a, (uint8_t)v);
      got = sim14_peek(a);
    }
    if (!set) {
      EXPECT_EQ(got, v) << name;
    }
  }
}

// One program with its start state and expected outcome. start and expect use the NAME=HEX syntax
// of eachSetting; words holds what is loaded at 0, far what is loaded at farAddr. A stopPc of ~0u
// means that the final program counter is not checked.
struct Case {
  const char *what;
  const char *device;
  std::vector<uint16_t> words;   /* at word 0 */
  uint32_t farAddr;              /* further words, or 0 */
  std::vector<uint16_t> far;
  const char *start;
  const char *expect;
  int cycles;                    /* -1: not checked */
  Sim14Stop stop;
  uint32_t stopPc;
  int64_t irq;                   /* an interrupt request's cycle, or -1 */
};

// The words that end most programs. The stopping instruction adds no cycle and leaves the program
// counter on itself: two one-cycle instructions followed by sleep give 2 cycles and stop at word
// 2.
const uint16_t SLEEP14 = 0x0063, SLEEP12 = 0x003;
// One device for each instruction set variant under test. Q12I is used where the case needs movlb,
// page bits or retfie, as movlb is undefined on Q12.
const char *const Q14 = "NYX14ZQ01", *const Q12 = "NYX12ZQ01", *const Q12I = "NYX12ZQ03", *const Q16 = "NYX16ZQ01";

// STATUS is 18 when no flag is set; C adds 1, DC 2 and Z 4, so 5 - 5, which sets all three, gives
// 1F. C set after a subtraction means no borrow. RAM that was not written reads A5, which shows
// that a banked write did not land in bank 0. NYX12 programs first run the word at 0x1FF, so their
// counts include its cycle: two nested calls of 2 cycles plus that one make 5 before the third
// overflows.
const Case kCases[] = {
  // NYX14: arithmetic and flags.
  {"movlw 0x7F; addlw 1 sets DC", Q14, {0x307F, 0x3E01, SLEEP14}, 0, {}, "", "W=80 STATUS=1A", 2, SIM14_SLEEP, 2, -1},
  {"subwf 0x20,w: 0 - 1 borrows", Q14, {0x0220, SLEEP14}, 0, {}, "W=01 0x20=00", "W=FF STATUS=18", 1, SIM14_SLEEP, 1,
   -1},
  {"subwf 0x20,w: 5 - 5 sets C, DC and Z", Q14, {0x0220, SLEEP14}, 0, {}, "W=05 0x20=05", "W=00 STATUS=1F", 1,
   SIM14_SLEEP, 1, -1},
  {"sublw 0x10 - W with W = 1: DC clear, C set", Q14, {0x3C10, SLEEP14}, 0, {}, "W=01", "W=0F STATUS=19", 1,
   SIM14_SLEEP, 1, -1},
  {"addwf 0x20,f carries out of bit 7 and sets Z", Q14, {0x07A0, SLEEP14}, 0, {}, "W=80 0x20=80",
   "0x20=00 W=80 STATUS=1D", 1, SIM14_SLEEP, 1, -1},
  {"rlf and rrf rotate through C", Q14, {0x0DA0, 0x0CA1, SLEEP14}, 0, {}, "STATUS=19 0x20=80 0x21=02",
   "0x20=01 0x21=81 STATUS=18", 2, SIM14_SLEEP, 2, -1},
  {"swapf, comf and iorwf to W", Q14, {0x0EA0, 0x09A1, 0x0422, SLEEP14}, 0, {}, "W=0F 0x20=A5 0x21=FF 0x22=F0",
   "0x20=5A 0x21=00 W=FF STATUS=18", 3, SIM14_SLEEP, 3, -1},
  {"andlw, xorlw and iorlw set Z", Q14, {0x30F0, 0x390F, 0x3A00, SLEEP14}, 0, {}, "", "W=00 STATUS=1C", 3,
   SIM14_SLEEP, 3, -1},
  {"clrf, clrw, incf and decf", Q14, {0x01A0, 0x0AA1, 0x03A2, 0x0103, SLEEP14}, 0, {}, "W=33 0x20=44 0x21=FF 0x22=02",
   "W=00 0x20=00 0x21=00 0x22=01 STATUS=1C", 4, SIM14_SLEEP, 4, -1},
  {"a result stored into STATUS is written before the flags", Q14, {0x0A83, SLEEP14}, 0, {}, "STATUS=1B",
   "STATUS=18", 1, SIM14_SLEEP, 1, -1},
  {"clrwdt sets PD and TO again; writes do not clear them", Q14, {0x0183, 0x0064, SLEEP14}, 0, {}, "", "STATUS=1C", 2,
   SIM14_SLEEP, 2, -1},
  // NYX14: banks and indirect access.
  {"bsf 3,5; movlw 0x55; movwf 0x20 writes 0xA0", Q14, {0x1683, 0x3055, 0x00A0, SLEEP14}, 0, {}, "", "0xA0=55 0x20=A5",
   3, SIM14_SLEEP, 3, -1},
  {"movwf 0x70 in bank 1 reads back at 0x70 in bank 0", Q14, {0x1683, 0x3042, 0x00F0, 0x1283, 0x0103, 0x0870, SLEEP14},
   0, {}, "", "W=42 0x70=42 0x1F0=42", 6, SIM14_SLEEP, 6, -1},
  {"bank 3 by RP1:RP0; STATUS, FSR and PCLATH are shared", Q14, {0x1683, 0x1703, 0x30AB, 0x00A0, 0x0084, SLEEP14}, 0,
   {}, "", "0x1A0=AB 0x04=AB 0x184=AB 0x20=A5", 5, SIM14_SLEEP, 5, -1},
  {"bsf 3,7; movlw 0x20; movwf 4; movlw 9; movwf 0 writes 0x120", Q14, {0x1783, 0x3020, 0x0084, 0x3009, 0x0080, SLEEP14},
   0, {}, "", "0x120=09", 5, SIM14_SLEEP, 5, -1},
  {"INDF through FSR = 0 reads 0", Q14, {0x0800, SLEEP14}, 0, {}, "W=77 FSR0=00", "W=00 STATUS=1C", 1, SIM14_SLEEP, 1,
   -1},
  // NYX14: program counter and stack.
  {"movlw 8; movwf 0x0A; call 0 enters 0x800 and returns to word 3", Q14, {0x3008, 0x008A, 0x2000, SLEEP14}, 0x800,
   {0x0008}, "", "PCLATH=08", 6, SIM14_SLEEP, 3, -1},
  {"goto takes PCLATH bits 3-4 only", Q14, {0x30FF, 0x008A, 0x2805}, 0x1805, {SLEEP14}, "", "", 4, SIM14_SLEEP,
   0x1805, -1},
  {"movwf PCL jumps to PCLATH:W in 2 cycles", Q14, {0x3001, 0x008A, 0x3020, 0x0082}, 0x120, {SLEEP14}, "", "", 5,
   SIM14_SLEEP, 0x120, -1},
  {"retlw returns its literal", Q14, {0x2002, SLEEP14, 0x3499}, 0, {}, "", "W=99", 4, SIM14_SLEEP, 1, -1},
  {"9 nested calls overflow the 8 levels", Q14, {0x2000}, 0, {}, "", "", 16, SIM14_OVERFLOW, 0, -1},
  {"return with an empty stack underflows", Q14, {0x0008}, 0, {}, "", "", 0, SIM14_UNDERFLOW, 0, -1},
  {"retlw with an empty stack underflows and leaves W", Q14, {0x3455}, 0, {}, "W=11", "W=11", 0, SIM14_UNDERFLOW, 0,
   -1},
  {"decfsz skips in 2 cycles", Q14, {0x0BA0, 0x0000, SLEEP14}, 0, {}, "0x20=01", "0x20=00", 2, SIM14_SLEEP, 2, -1},
  {"btfss and btfsc", Q14, {0x1C20, 0x0000, 0x1820, 0x0000, SLEEP14}, 0, {}, "0x20=01", "", 4, SIM14_SLEEP, 4, -1},
  {"0x3FFF, the erased word, is undefined", Q14, {}, 0, {}, "", "", 0, SIM14_UNDEFINED, 0, -1},
  {"an enhanced word (addfsr) is undefined on NYX14", Q14, {0x3101}, 0, {}, "", "", 0, SIM14_UNDEFINED, 0, -1},
  {"trap stops", Q14, {0x0003}, 0, {}, "", "", 0, SIM14_TRAP, 0, -1},
  {"an interrupt enters word 4 and retfie sets GIE again", Q14, {0x178B, 0x2801}, 4, {0x0AA0, 0x0009}, "0x20=00",
   "0x20=01 INTCON=80", -1, SIM14_CYCLE_LIMIT, ~0u, 3},
  {"no interrupt while GIE is clear", Q14, {0x2800}, 0, {}, "", "", -1, SIM14_CYCLE_LIMIT, 0, 3},
  // NYX12.
  {"the run starts at 0x1FF and wraps to 0", Q12, {0x030, SLEEP12}, 0x1FF, {0xC42}, "", "0x10=42", 2, SIM14_SLEEP, 1,
   -1},
  {"the erased reset word runs as xorlw 0xFF", Q12, {SLEEP12}, 0, {}, "", "W=FF", 1, SIM14_SLEEP, 0, -1},
  {"three nested calls overflow the 2 levels", Q12, {0x900}, 0, {}, "", "", 5, SIM14_OVERFLOW, 0, -1},
  {"option and tris store W in registers of their own", Q12, {0xC55, 0x002, 0x006, SLEEP12}, 0, {}, "",
   "OPTION=55 TRIS6=55", 4, SIM14_SLEEP, 3, -1},
  {"movlb 2; movlw 5; movwf 0x10 writes 0x50", Q12I, {0x012, 0xC05, 0x030, 0x02C, SLEEP12}, 0, {}, "",
   "0x50=05 0x0C=05 0x4C=05", 5, SIM14_SLEEP, 4, -1},
  {"indf reaches the address FSR holds", Q12I, {0xC70, 0x024, 0xC3C, 0x020, SLEEP12}, 0, {}, "", "0x70=3C", 5,
   SIM14_SLEEP, 4, -1},
  {"goto takes the page bit PA0", Q12I, {0x5A3, 0xA05}, 0x205, {SLEEP12}, "", "", 4, SIM14_SLEEP, 0x205, -1},
  {"call clears PC bit 8", Q12I, {0x9FF}, 0xFF, {SLEEP12}, "", "", 3, SIM14_SLEEP, 0xFF, -1},
  {"movwf PCL clears bit 8 and takes the page bits", Q12I, {0x5A3, 0xC10, 0x022}, 0x210, {SLEEP12}, "", "", 5,
   SIM14_SLEEP, 0x210, -1},
  {"retfie on NYX12IE", Q12I, {0x904, SLEEP12, 0, 0, 0x01F}, 0, {}, "", "INTCON=80", 5, SIM14_SLEEP, 1, -1},
  {"movlb is undefined on NYX12", Q12, {0x011}, 0, {}, "", "", 1, SIM14_UNDEFINED, 0, -1},
  // NYX14E.
  {"subwf/subwfb of 0x0100 - 0x0001", Q16, {0x3001, 0x02A0, 0x3000, 0x3BA1, SLEEP14}, 0, {}, "0x20=00 0x21=01",
   "0x20=FF 0x21=00 STATUS=1F", 4, SIM14_SLEEP, 4, -1},
  {"addwfc adds the carry", Q16, {0x3DA0, SLEEP14}, 0, {}, "W=0F 0x20=F0 STATUS=19", "0x20=00 STATUS=1F", 1,
   SIM14_SLEEP, 1, -1},
  {"moviw fsr0++ over program word 0x10 reads its low byte", Q16, {0x0012, SLEEP14}, 0x10, {0x3441}, "FSR0=8010",
   "W=41 FSR0=8011", 1, SIM14_SLEEP, 1, -1},
  {"movwi 0[fsr0] at linear 0x2050 writes 0xA0", Q16, {0x3F80, SLEEP14}, 0, {}, "W=5A FSR0=2050", "0xA0=5A", 1,
   SIM14_SLEEP, 1, -1},
  {"moviw -1[fsr1] and addfsr 1,-2", Q16, {0x3F7F, 0x317E, SLEEP14}, 0, {}, "FSR1=0121 0x120=66", "W=66 FSR1=011F", 2,
   SIM14_SLEEP, 2, -1},
  {"movwi ++fsr1 and --fsr1, fsr1--", Q16, {0x001C, 0x001D, 0x001F, SLEEP14}, 0, {}, "W=12 FSR1=0120",
   "0x121=12 0x120=12 FSR1=011F", 3, SIM14_SLEEP, 3, -1},
  {"linear RAM past the banks reads 0", Q16, {0x0010, SLEEP14}, 0, {}, "W=44 FSR0=29FF", "W=00 FSR0=2A00 STATUS=1C",
   1, SIM14_SLEEP, 1, -1},
  {"a write to program memory through FSR1 is lost", Q16, {0x001E, 0x3F7F, SLEEP14}, 0, {}, "W=44 FSR1=8001",
   "W=7F FSR1=8002", 2, SIM14_SLEEP, 2, -1},
  {"movlb 2; movwf 0x30 writes 0x130; WREG is W", Q16, {0x0022, 0x3077, 0x00B0, SLEEP14}, 0, {}, "",
   "0x130=77 BSR=02 WREG=77 0x109=77", 3, SIM14_SLEEP, 3, -1},
  {"lslf, lsrf and asrf set C from the bit shifted out", Q16, {0x35A0, 0x36A1, 0x37A2, SLEEP14}, 0, {},
   "0x20=81 0x21=02 0x22=81", "0x20=02 0x21=01 0x22=C0 STATUS=19", 3, SIM14_SLEEP, 3, -1},
  {"bra +1 skips a word; brw adds W", Q16, {0x3201, 0x0000, 0x3001, 0x000B, 0x0000, SLEEP14}, 0, {}, "", "", 5,
   SIM14_SLEEP, 5, -1},
  {"bra -1 runs back", Q16, {0x33FF}, 0, {}, "", "", -1, SIM14_CYCLE_LIMIT, 0, -1},
  {"callw calls PCLATH:W", Q16, {0x3190, 0x3005, 0x000A, SLEEP14}, 0x1005, {0x0008}, "", "PCLATH=10", 6,
   SIM14_SLEEP, 3, -1},
  {"movlp 0x10; goto 0 reaches 0x1000", Q16, {0x3190, 0x2800}, 0x1000, {SLEEP14}, "", "", 3, SIM14_SLEEP, 0x1000, -1},
  {"movlb 0x21 on NYX14EX (0x0140 and 6 bits)", "NYX16ZQ02", {0x0161, 0x3055, 0x00A0, SLEEP14}, 0, {}, "",
   "BSR=21 0x10A0=55", 3, SIM14_SLEEP, 3, -1},
  {"the NYX14E movlb word is undefined on NYX14EX", "NYX16ZQ02", {0x0021}, 0, {}, "", "", 0, SIM14_UNDEFINED, 0, -1},
  {"reset stops", Q16, {0x0001}, 0, {}, "", "", 0, SIM14_RESET, 0, -1},
  {"an interrupt's shadows come back with retfie", Q16, {0x178B, 0x3033, 0x2802}, 4, {0x0103, 0x0023, 0x0009},
   "0x20=00", "W=33 BSR=00 STATUS=18 INTCON=80", -1, SIM14_CYCLE_LIMIT, ~0u, 10},
};

// Holds no state, because the machine is the global sim14; each case has to set it up anew.
class Sim14Cases : public ::testing::TestWithParam<Case> {};

// The order matters: the device is set up first, then the program and the start values go in, so
// that setup cannot overwrite them. After the run the stop reason, program counter, cycles and
// state are compared separately, so one failure does not hide the others.
TEST_P(Sim14Cases, RunsToTheExpectedState) {
  const Case &c = GetParam();
  ChipInfo *ci = device(c.device);
  ASSERT_NE(ci, nullptr);
  // Null means success; otherwise the result is the text of the reason.
  ASSERT_EQ(sim14_setup(ci), nullptr);
  sim14_loadWords(0, c.words.data(), (uint32_t)c.words.size());
  if (!c.far.empty()) sim14_loadWords(c.farAddr, c.far.data(), (uint32_t)c.far.size());
  eachSetting(ci, c.start, true);
  // Cycle 0 would be a valid request, which is why -1 stands for none.
  if (c.irq >= 0) sim14_addIrq((uint64_t)c.irq);
  // The limit ends the cases that loop for ever, which expect SIM14_CYCLE_LIMIT. It must stay well
  // above the largest checked count, the 16 cycles of eight nested calls.
  Sim14Stop stop = sim14_run(100);
  EXPECT_EQ(stop, c.stop) << sim14_stopText();
  if (c.stopPc != ~0u) {
    EXPECT_EQ(sim14.pc, c.stopPc);
  }
  // Cases that run into the limit use -1 here, since their count says nothing about the
  // instructions.
  if (c.cycles >= 0) {
    EXPECT_EQ(sim14.cycles, (uint64_t)c.cycles);
  }
  eachSetting(ci, c.expect, false);
}

// Test names may hold only letters, digits and underscores, so the prose in what cannot serve and
// the index from 0 is used. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Words, Sim14Cases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return "case" + std::to_string(i.index); });

// Uses a description file other than the one device() reads. The device must be found first, so
// that the refusal comes from sim14_setup and not from a failed lookup.
TEST(Sim14Setup, RefusesOtherFamilies) {
  std::string dat = std::string(ORVIK_STAGE) + "/nyx/dat/nyxc-18.ini";
  ChipInfo *ci = chip_find(dat.c_str(), "NYX18ZQ01");
  ASSERT_NE(ci, nullptr);
  EXPECT_STREQ(sim14_setup(ci), "not an NYX12 or NYX14 device");
}

TEST(Sim14Text, NamesTheUndefinedWord) {
  ASSERT_EQ(sim14_setup(device(Q14)), nullptr);
  // Fills words 0 to 0x122 with zero words that do nothing, so execution runs on to the first
  // erased word, 0x123. These 291 steps fit in the limit of 1000 below.
  for (uint32_t i = 0; i < 0x123; i++) {
    uint16_t nop = 0;
    sim14_loadWords(i, &nop, 1);
  }
  sim14_run(1000);
  EXPECT_STREQ(sim14_stopText(), "undefined instruction 0x3FFF at 000123");
}

/* Image files: each must be checked whole before a byte is stored. */
struct LoadCase {
  const char *what;
  const char *device;
  int kind;              /* 0 HEX, 1 binary */
  const char *text;      /* the file; binary: bytes as hexadecimal pairs */
  const char *error;     /* a part of the message, or null */
  uint32_t word;         /* a word to check afterwards */
  uint16_t value;
};

// In the first record the data 55 30 starts at byte address 2, which makes word 1 equal to 0x3055.
// The failing cases expect word 0 to be still erased, 0x3FFF with 14-bit words and 0xFFF with
// 12-bit ones, which shows that nothing was stored.
const LoadCase kLoads[] = {
  {"low byte first at byte address 2 x word", Q14, 0, ":040002005530630012\n:00000001FF\n", nullptr, 1, 0x3055},
  {"a word wider than 14 bits", Q14, 0, ":020000000040BE\n:00000001FF\n", "wider than 14 bits", 0, 0x3FFF},
  {"a word wider than 12 bits", Q12, 0, ":020000000010EE\n:00000001FF\n", "wider than 12 bits", 0, 0xFFF},
  {"configuration and ID words are dropped", Q14, 0,
   ":02400E00FF3F72\n:020000040000FA\n:084000000100020003000400AE\n:00000001FF\n", nullptr, 0, 0x3FFF},
  {"a byte past program memory", Q14, 0, ":024008000100B5\n:00000001FF\n", "byte at 0x4008 outside program memory", 0,
   0x3FFF},
  {"a bad record stores nothing before it", Q14, 0, ":020000005530\n:00000001FF\n", "not a HEX record", 0, 0x3FFF},
  {"a binary image, two bytes a word", Q12, 1, "420C0300", nullptr, 0, 0xC42},
  {"a binary image one word too long", Q12, 1, nullptr, "byte at 0x408 outside program memory", 0, 0xFFF},
};

class Sim14Loads : public ::testing::TestWithParam<LoadCase> {};

// Writes the case's image to a temporary file, loads it with the matching reader and checks both
// the message and one word of program memory.
TEST_P(Sim14Loads, ChecksBeforeStoring) {
  const LoadCase &c = GetParam();
  ASSERT_EQ(sim14_setup(device(c.device)), nullptr);
  simload_reset();
  // mkstemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char path[] = "/tmp/nyx14simXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The stream takes over the descriptor, so the single fclose below closes both.
  FILE *fp = fdopen(fd, "wb");
  if (c.kind == 0) {
    fputs(c.text, fp);
  } else if (c.text) {
    // Two digits make one byte: "420C0300" writes 42 0C 03 00, the words 0xC42 and 0x003. Cutting
    // out a two-character string keeps strtoul from reading on into the next pair.
    for (const char *p = c.text; p[0] && p[1]; p += 2) fputc((int)strtoul(std::string(p, 2).c_str(), nullptr, 16), fp);
  } else {
    // Writes 0x40A bytes, one word more than the 0x204 words that fit, so the first byte outside
    // is at 0x408. Odd bytes are the high halves; every word is 0xC42, which fits in 12 bits, so
    // only the length can be refused.
    for (uint32_t i = 0; i < 2 * 0x204 + 2; i++) fputc(i & 1 ? 0x0C : 0x42, fp);
  }
  // Must come before the load, or buffered bytes might not be in the file yet.
  fclose(fp);
  const char *err = c.kind == 0 ? simload_hex(path) : simload_bin(path);
  // Removed before the assertions, so that a failing one does not leave the file behind.
  unlink(path);
  if (c.error == nullptr) {
    EXPECT_EQ(err, nullptr) << err;
  } else {
    // Has to be fatal, because strstr must not be given a null pointer.
    ASSERT_NE(err, nullptr);
    EXPECT_NE(strstr(err, c.error), nullptr) << err;
  }
  // Checked after failed loads too: an erased word here is the evidence that the image was refused
  // before storing.
  EXPECT_EQ(sim14.prog[c.word], c.value);
}

INSTANTIATE_TEST_SUITE_P(Files, Sim14Loads, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase> &i) { return "case" + std::to_string(i.index); });

}  // namespace
