#!/usr/bin/env bash
# The interestingness test of a creduce run over an exprgen program
# (prog.c, e.g. from "difftest.py isolate SEED INDEX"): interesting while
# the NYX18 build under DT_MODEL and DT_OPT (on/off) stores another value
# into DT_SLOT (e.g. dt_r0[40]) than the AVR build, and the AVR build
# stores DT_WANT there.  Run from the folder of prog.c:
#   DT_MODEL=compiled DT_OPT=off DT_SLOT='dt_r0[40]' DT_WANT=0xFFFFFED8 \
#     creduce --n 4 /path/to/creduce_test.sh prog.c
exec python3 "$(dirname "$(readlink -f "$0")")/difftest.py" oracle prog.c \
  "$DT_MODEL" "$DT_OPT" "$DT_SLOT" "$DT_WANT"
