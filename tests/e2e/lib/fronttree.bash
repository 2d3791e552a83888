# fronttree.bash: a per-test install tree for orvik-cc (needs drvtree.bash).
#
# fronttree DIR [NAME...] makes DIR the drivers' tree of drvtree (NAME... as
# there) with the staged orvik-cc and bin/deviceSupport.xml in its
# version-level bin and passrec standing in as nyx/bin/orvik.  Sets
# fronttree_cc to the copy of orvik-cc.
# fronttree_tamb DIR installs the stand-in tambgcc as tamb/bin/tamb-gcc.
fronttree() {
  local dir=$1
  shift
  drvtree "$dir" "$@" || return 1
  mkdir -p "$dir/bin" "$dir/tamb/bin" || return 1
  cp "$ORVIK_STAGE/bin/orvik-cc" "$ORVIK_STAGE/bin/deviceSupport.xml" "$dir/bin/" || return 1
  cp "$ORVIK_STAGE/nyx/bin/passrec" "$dir/nyx/bin/orvik" || return 1
  fronttree_cc="$dir/bin/orvik-cc"
}

fronttree_tamb() {
  cp "$ORVIK_STAGE/nyx/bin/tambgcc" "$1/tamb/bin/tamb-gcc"
}

# fronttree_fronts DIR adds the other fronts to a fronttree: the staged
# orvik-ar in the version-level bin, nyx-as in nyx-as/bin and the ar-based
# stand-in as tamb/bin/tamb-ar.  Sets fronttree_ar and fronttree_as.
fronttree_fronts() {
  mkdir -p "$1/nyx-as/bin" || return 1
  cp "$ORVIK_STAGE/bin/orvik-ar" "$1/bin/" || return 1
  cp "$ORVIK_STAGE/nyx-as/bin/nyx-as" "$1/nyx-as/bin/" || return 1
  cp "$ORVIK_SOURCE_DIR/tests/tools/tamb-ar" "$1/tamb/bin/tamb-ar" || return 1
  fronttree_ar="$1/bin/orvik-ar"
  fronttree_as="$1/nyx-as/bin/nyx-as"
}
