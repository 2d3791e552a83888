// The printf-style format scanner: one conversion a call, with the feature
// bits of what it read.
#include "format.h"

#include "alert.h"
#include "type.h"

// Walks a format text as a small state machine and hands back one argument type per call. State 0
// is plain text, 1 follows the percent sign and its flags, 2 a starred width, 5 width digits, 3
// the dot, 6 precision digits, 4 a starred precision or a length modifier. Position and state
// persist between calls, so the text must stay alive until the scan ends. Feature bits are only
// ever added here; clearing them is up to the caller.
uint64_t gFormatFeatures;
static const char *gFmtPos;
static int gFmtActive;
static int gFmtState;

enum { MOD_NONE, MOD_h, MOD_H, MOD_l, MOD_L };

// Deactivates the scan, so later calls with null give FMT_ERROR again without a second message.
static uint32_t fmt_error(uint32_t number) {
  alert_msg(number);
  gFmtState = 0;
  gFmtActive = 0;
  return FMT_ERROR;
}

// For "%-8.*ld" the first call stops at the star with TY_INT, and the next, with null, resumes in
// state 4 and gives TY_LONG.
uint32_t scan_format(const char *text) {
  if (text != nullptr) {
    gFmtPos = text;
    gFmtActive = 1;
    gFmtState = 0;
  } else if (!gFmtActive) {
    return FMT_ERROR;
  }
  int mod = MOD_NONE;
  for (;;) {
    int c = (unsigned char)*gFmtPos;
    if (c == 0) {
      // The position stays on the terminating zero, so a further call with null finds the end
      // again.
      if (gFmtState == 0) return FMT_DONE;
      return fmt_error(969);
    }
    gFmtPos++;
    if (gFmtState == 0) {
      if (c == '%') gFmtState = 1;
      continue;
    }
    switch (c) {
    case '%':
      if (gFmtState != 1) return fmt_error(970);
      gFormatFeatures |= 0x100000;
      gFmtState = 0;
      continue;
    case ' ': case '#': case '+': case '-':
      if (gFmtState != 1) return fmt_error(970);
      gFormatFeatures |= c == ' ' ? 0x1 : c == '#' ? 0x20 : c == '+' ? 0x2 : 0x8;
      continue;
    case '*':
      if (gFmtState == 1) {
        // The star takes an int argument of its own, so the scan returns in mid-conversion and
        // keeps the state for the next call.
        gFmtState = 2;
        gFormatFeatures |= 0x28000;
        return TY_INT;
      }
      if (gFmtState == 3) {
        gFmtState = 4;
        gFormatFeatures |= 0x30000;
        return TY_INT;
      }
      return fmt_error(970);
    case '.':
      if (gFmtState != 1 && gFmtState != 2 && gFmtState != 5) return fmt_error(970);
      gFmtState = 3;
      continue;
    case 'h':
      // The position is already past this letter, so [-2] is the character before it: only
      // adjacent letters double up.
      if (mod == MOD_h && gFmtPos[-2] == 'h') mod = MOD_H;
      else if (mod != MOD_NONE) return fmt_error(974);
      else mod = MOD_h;
      gFmtState = 4;
      continue;
    case 'l':
      if (mod == MOD_l && gFmtPos[-2] == 'l') mod = MOD_L;
      else if (mod != MOD_NONE) return fmt_error(974);
      else mod = MOD_l;
      gFormatFeatures |= 0x10;
      gFmtState = 4;
      continue;
    case 'b': case 'B':
      if (mod != MOD_NONE) return fmt_error(974);
      alert_msg(1299, "b", "hh");
      gFormatFeatures |= 0x2000000;
      mod = MOD_H;
      gFmtState = 4;
      continue;
    default: break;
    }
    if (c >= '0' && c <= '9') {
      // A leading zero is a flag and leaves the state at 1: in "%05d" the 5 then starts the width.
      if (gFmtState == 1 && c == '0') {
        gFormatFeatures |= 0x4;
      } else if (gFmtState == 1) {
        gFormatFeatures |= 0x8000;
        gFmtState = 5;
      } else if (gFmtState == 3) {
        gFormatFeatures |= 0x10000;
        gFmtState = 6;
      } else if (gFmtState != 5 && gFmtState != 6) {
        return fmt_error(975);
      }
      continue;
    }
    uint32_t result;
    switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      // Signedness shows only in the feature bits; the result depends on the length modifier
      // alone.
      gFormatFeatures |= c == 'o' ? 0x100 : c == 'u' ? 0x400 : c == 'x' ? 0x400000 : c == 'X' ? 0x200000 : 0x80;
      switch (mod) {
      case MOD_NONE: result = TY_INT; break;
      case MOD_H: result = TY_CHAR; break;
      case MOD_h: result = TY_SHORT; break;
      case MOD_l: result = TY_LONG; break;
      default: result = TY_LLONG; break;
      }
      break;
    case 'c':
    case 's':
      if (mod != MOD_NONE && mod != MOD_l) return fmt_error(971);
      gFormatFeatures |= c == 'c' ? 0x80000 : 0x40000;
      // A char passed through variable arguments is promoted to int.
      result = c == 'c' ? (uint32_t)TY_INT : (uint32_t)FMT_POINTER | (uint32_t)TY_CHAR;
      break;
    case 'p':
      gFormatFeatures |= 0x4000;
      result = TY_POINTER;
      break;
    case 'n':
      if (mod != MOD_NONE && mod != MOD_l) return fmt_error(973);
      gFormatFeatures |= 0x200;
      result = mod == MOD_l ? (uint32_t)FMT_POINTER | (uint32_t)TY_LONG : (uint32_t)FMT_POINTER | (uint32_t)TY_INT;
      break;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      if (mod != MOD_NONE) return fmt_error(971);
      gFormatFeatures |= c == 'f' ? 0x2000 : (c == 'e' || c == 'E') ? 0x800 : 0x1000;
      if (c == 'E' || c == 'G') gFormatFeatures |= 0x40;
      result = TY_DOUBLE;
      break;
    default: return fmt_error(975);
    }
    gFmtState = 0;
    return result;
  }
}
