# drvtree.bash: a per-test install tree for the classic drivers.
#
# drvtree DIR [NAME...] makes DIR a version directory whose nyx/bin holds a
# copy of the staged nyxc18 and nyxc (which find their layout from their own
# path) and of every staged pass, with passrec installed in place of each
# NAME and of blendr, archon and quillon (and of a code generator, cgnyx18
# or cgnyx, while none is staged).  dat, include and lib are links to the
# staged ones; sources is the tree's own copy of the staged one, for the
# fixtures a test puts there or the files it takes away.  clangstub is
# installed as the outside clang.  Sets drvtree_nyxc18 and drvtree_nyxc to
# the copies.
# passrec is driven by PASSREC_LOG, PASSREC_FIXTURE_<pass> and
# PASSREC_STATUS_<pass> (see tests/tools/passrec.cpp).
drvtree() {
  local dir=$1 name
  shift
  local bin="$ORVIK_STAGE/nyx/bin"
  mkdir -p "$dir/nyx/bin" "$dir/nyx/sources" || return 1
  cp -R "$ORVIK_STAGE/nyx/sources/." "$dir/nyx/sources/" || return 1
  for name in dat include lib; do
    ln -sfn "$ORVIK_STAGE/nyx/$name" "$dir/nyx/$name" || return 1
  done
  for name in nyxc18 nyxc preq parn cgnyx18 cgnyx asnyx18 asnyx linkra romgen mergix; do
    [ -x "$bin/$name" ] && { cp "$bin/$name" "$dir/nyx/bin/$name" || return 1; }
  done
  local replaced=(blendr archon quillon "$@")
  for name in cgnyx18 cgnyx; do
    [ -x "$bin/$name" ] || replaced+=("$name")
  done
  for name in "${replaced[@]}"; do
    cp "$bin/passrec" "$dir/nyx/bin/$name" || return 1
  done
  cp "$bin/clangstub" "$dir/nyx/bin/clang" || return 1
  drvtree_nyxc18="$dir/nyx/bin/nyxc18"
  drvtree_nyxc="$dir/nyx/bin/nyxc"
}
