; Placeholder: the NYX14E profiling routine of this file is not written
; yet.  It assembles to nothing, so a build that asks for it reaches the link.
