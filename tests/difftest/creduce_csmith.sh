#!/usr/bin/env bash
# The interestingness test of a creduce run over a csmith program (prog.c,
# e.g. results/csmith-SEED/prog.c): interesting while the NYX18 build under
# DT_MODEL and DT_OPT (on/off) stops otherwise or computes another
# checksum than the AVR build (the headers are found through the
# script's folder).
# DT_MAX_CYCLES bounds the NYX18 run (a hang), e.g. 1000000:
#   DT_MODEL=compiled DT_OPT=on creduce --n 4 /path/to/creduce_csmith.sh prog.c
exec python3 "$(dirname "$(readlink -f "$0")")/difftest.py" oracle-crc prog.c "$DT_MODEL" "$DT_OPT"
