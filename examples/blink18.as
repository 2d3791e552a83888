; A small NYX18 assembly program that the driver builds on its own: it
; counts in a RAM byte and shows the count on port A.  The first psect is
; what the code generator gives the link: the parameter psect with its
; function-information record.
	PSECT	rparam,class=COMRAM,space=1,noexec
	GLOBAL	__Lrparam
	FNCONF	rparam,??,?
	GLOBAL	___rparam_used
	___rparam_used EQU 1
	GLOBAL	___param_bank
	___param_bank EQU 0

	psect	bss,class=RAM,space=1,noexec
_count:	ds	1

LATA	equ	0F63h

	psect	text,class=CODE,delta=1,reloc=2
	global	_main
_main:
	movlb	_count >> 8
	clrf	_count,b
loop:
	incf	_count,f,b
	movf	_count,w,b
	movwf	LATA,c
	bra	loop

	psect	cinit,class=CODE,delta=1,reloc=2
	global	start_initialization
start_initialization:
	call	_main
	halt
