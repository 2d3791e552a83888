/* Placeholder: the NYX12/NYX14 runtime routines of this file are not
** written yet.  It compiles to nothing, so a build that asks for it
** reaches the link. */
