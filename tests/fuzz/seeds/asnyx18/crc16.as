	subtitle "Orvik C Compiler 2.31 Og9"

pagewidth 120
	processor	NYX18ZQ01
getbyte	macro	val,pos
	(((val) >> (8 * pos)) and 0xff)
endm
byte0	macro	val
	(getbyte(val,0))
endm
byte1	macro	val
	(getbyte(val,1))
endm
byte2	macro	val
	(getbyte(val,2))
endm
byte3	macro	val
	(getbyte(val,3))
endm
byte4	macro	val
	(getbyte(val,4))
endm
byte5	macro	val
	(getbyte(val,5))
endm
byte6	macro	val
	(getbyte(val,6))
endm
byte7	macro	val
	(getbyte(val,7))
endm
getword	macro	val,pos
	(((val) >> (8 * pos)) and 0xffff)
endm
word0	macro	val
	(getword(val,0))
endm
word1	macro	val
	(getword(val,2))
endm
word2	macro	val
	(getword(val,4))
endm
word3	macro	val
	(getword(val,6))
endm
gettword	macro	val,pos
	(((val) >> (8 * pos)) and 0xffffff)
endm
tword0	macro	val
	(gettword(val,0))
endm
tword1	macro	val
	(gettword(val,3))
endm
tword2	macro	val
	(gettword(val,6))
endm
getdword	macro	val,pos
	(((val) >> (8 * pos)) and 0xffffffff)
endm
dword0	macro	val
	(getdword(val,0))
endm
dword1	macro	val
	(getdword(val,4))
endm
clrc   macro
	bcf	status,0
endm
setc   macro
	bsf	status,0
endm
clrz   macro
	bcf	status,2
endm
setz   macro
	bsf	status,2
endm
skipnz macro
	btfsc	status,2
endm
skipz  macro
	btfss	status,2
endm
skipnc macro
	btfsc	status,0
endm
skipc  macro
	btfss	status,0
endm
pushw macro
	movwf postinc1
endm
pushf macro arg1
	movff arg1, postinc1
endm
popw macro
	movf postdec1,f
	movf indf1,w
endm
popf macro arg1
	movf postdec1,f
	movff indf1,arg1
endm
popfc macro arg1
	movff plusw1,arg1
	decfsz fsr1,f
endm
	global	__ramtop
	global	__accesstop
	FNCALL	_main,_crc16
	FNROOT	_main
	global	_crc
	global	_buf
; #config settings
	config pad_punits      = on
	config apply_mask      = off
	config ignore_cmsgs    = off
	config default_configs = off
	config default_idlocs  = off
	file	"/tmp/seeds/crc16.as"
	line	#
psect	cinit,class=CODE,delta=1,reloc=2
global __pcinit
__pcinit:
global start_initialization
start_initialization:

global __initialization
__initialization:
psect	bssBANK0,class=BANK0,space=1,noexec,lowdata
global __pbssBANK0
__pbssBANK0:
	global	_crc
_crc:
       ds      2
	global	_buf
_buf:
       ds      32
	file	"/tmp/seeds/crc16.as"
	line	#
psect	cinit
; Clear objects allocated to BANK0 (34 bytes)
	global __pbssBANK0
lfsr	0,__pbssBANK0
movlw	34
clear_0:
clrf	postinc0,c
decf	wreg
bnz	clear_0
psect cinit,class=CODE,delta=1
global end_of_initialization,__end_of__initialization
;End of C runtime variable initialization code

end_of_initialization:
__end_of__initialization:
movlb 0
goto _main	;jump to C main() function
psect	cstackCOMRAM,class=COMRAM,space=1,noexec,lowdata
global __pcstackCOMRAM
__pcstackCOMRAM:
?_main:	; 0 bytes @ 0x0
	global	?_crc16
?_crc16:	; 2 bytes @ 0x0
	global	crc16@p
crc16@p:	; 1 bytes @ 0x0
	ds   1
	global	crc16@n
crc16@n:	; 1 bytes @ 0x1
	ds   1
??_crc16:	; 0 bytes @ 0x2
	global	crc16@i
crc16@i:	; 1 bytes @ 0x2
	ds   1
	global	crc16@c
crc16@c:	; 2 bytes @ 0x3
	ds   2
??_main:	; 0 bytes @ 0x5
	global	main@i
main@i:	; 1 bytes @ 0x5
	ds   1
;!
;!Data Sizes:
;!    Strings     0
;!    Constant    0
;!    Data        0
;!    BSS         34
;!    Persistent  0
;!    Stack       0
;!
;!Auto Spaces:
;!    Space          Size  Autos    Used
;!    BITCOMRAM        87      0       0
;!    COMRAM           87      6       6
;!    BITBANK0        160      0       0
;!    BANK0           160      0      34
;!    BITBANK1        256      0       0
;!    BANK1           256      0       0
;!    BITBANK2        256      0       0
;!    BANK2           256      0       0
;!    BITBANK3        256      0       0
;!    BANK3           256      0       0
;!    BITBANK4        256      0       0
;!    BANK4           256      0       0
;!    BITBANK5        256      0       0
;!    BANK5           256      0       0
;!    BITBANK6        256      0       0
;!    BANK6           256      0       0
;!    BITBANK7        256      0       0
;!    BANK7           256      0       0
;!    BITBANK8        256      0       0
;!    BANK8           256      0       0
;!    BITBANK9        256      0       0
;!    BANK9           256      0       0
;!    BITBANK10       256      0       0
;!    BANK10          256      0       0
;!    BITBANK11       256      0       0
;!    BANK11          256      0       0
;!    BITBANK12       256      0       0
;!    BANK12          256      0       0
;!    BITBANK13       256      0       0
;!    BANK13          256      0       0
;!    BITBANK14       256      0       0
;!    BANK14          256      0       0

;!
;!Pointer List with Targets:
;!
;!    crc16@p	PTR const unsigned char  size(1) Largest target is 32
;!		 -> buf(BANK0[32]), 
;!

;!
;!Critical Paths under _main in BITCOMRAM
;!
;!    None.
;!
;!Critical Paths under _main in COMRAM
;!
;!    _main->_crc16
;!
;!Critical Paths under _main in BITBANK0
;!
;!    None.
;!
;!Critical Paths under _main in BANK0
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK1
;!
;!    None.
;!
;!Critical Paths under _main in BANK1
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK2
;!
;!    None.
;!
;!Critical Paths under _main in BANK2
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK3
;!
;!    None.
;!
;!Critical Paths under _main in BANK3
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK4
;!
;!    None.
;!
;!Critical Paths under _main in BANK4
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK5
;!
;!    None.
;!
;!Critical Paths under _main in BANK5
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK6
;!
;!    None.
;!
;!Critical Paths under _main in BANK6
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK7
;!
;!    None.
;!
;!Critical Paths under _main in BANK7
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK8
;!
;!    None.
;!
;!Critical Paths under _main in BANK8
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK9
;!
;!    None.
;!
;!Critical Paths under _main in BANK9
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK10
;!
;!    None.
;!
;!Critical Paths under _main in BANK10
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK11
;!
;!    None.
;!
;!Critical Paths under _main in BANK11
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK12
;!
;!    None.
;!
;!Critical Paths under _main in BANK12
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK13
;!
;!    None.
;!
;!Critical Paths under _main in BANK13
;!
;!    None.
;!
;!Critical Paths under _main in BITBANK14
;!
;!    None.
;!
;!Critical Paths under _main in BANK14
;!
;!    None.

;;
;;Main: autosize = 0, tempsize = 0, incstack = 0, save=0
;;

;!
;!Call Graph Tables:
;!
;! ---------------------------------------------------------------------------------
;! (Depth) Function   	        Calls       Base Space   Used Autos Params    Refs
;! ---------------------------------------------------------------------------------
;! (0) _main                                                 1     1      0     897
;!                                              5 COMRAM     1     1      0
;!                              _crc16
;! ---------------------------------------------------------------------------------
;! (1) _crc16                                                5     3      2     587
;!                                              0 COMRAM     5     3      2
;! ---------------------------------------------------------------------------------
;! Estimated maximum stack depth 0
;! ---------------------------------------------------------------------------------
;!
;! Call Graph Graphs:
;!
;! _main (ROOT)
;!   _crc16

;!

;! Address spaces:
;!Name               Size   Autos  Total    Cost      Usage
;!BITCOMRAM           57      0       0       0        0.0%
;!BITSFR               0      0       0       0        0.0%
;!SFR                  0      0       0       0        0.0%
;!EEDATA             100      0       0       0        0.0%
;!NULL                 0      0       0       0        0.0%
;!CODE                 0      0       0       0        0.0%
;!COMRAM              57      6       6       1        6.9%
;!BIGRAM             EFF      0       0       2        0.0%
;!STACK                0      0       0       3        0.0%
;!ABS                  0      0       0       4        0.0%
;!BITBANK0            A0      0       0       5        0.0%
;!BANK0               A0      0      22       6       21.2%
;!BITBANK1           100      0       0       7        0.0%
;!BANK1              100      0       0       8        0.0%
;!BITBANK2           100      0       0       9        0.0%
;!BANK2              100      0       0      10        0.0%
;!BITBANK3           100      0       0      11        0.0%
;!BANK3              100      0       0      12        0.0%
;!BITBANK4           100      0       0      13        0.0%
;!BANK4              100      0       0      14        0.0%
;!BITBANK5           100      0       0      15        0.0%
;!BANK5              100      0       0      16        0.0%
;!BITBANK6           100      0       0      17        0.0%
;!BANK6              100      0       0      18        0.0%
;!BITBANK7           100      0       0      19        0.0%
;!BANK7              100      0       0      20        0.0%
;!BITBANK8           100      0       0      21        0.0%
;!BANK8              100      0       0      22        0.0%
;!BITBANK9           100      0       0      23        0.0%
;!BANK9              100      0       0      24        0.0%
;!BITBANK10          100      0       0      25        0.0%
;!BANK10             100      0       0      26        0.0%
;!BITBANK11          100      0       0      27        0.0%
;!BANK11             100      0       0      28        0.0%
;!BITBANK12          100      0       0      29        0.0%
;!BANK12             100      0       0      30        0.0%
;!BITBANK13          100      0       0      31        0.0%
;!BANK13             100      0       0      32        0.0%
;!BITBANK14          100      0       0      33        0.0%
;!BANK14             100      0       0      34        0.0%
;!DATA                 0      0      28      35        0.0%

	global	_main

;; *************** function _main *****************
;; Defined at:
;;		line 18 in file "crc16.c"
;; Parameters:    Size  Location     Type
;;		None
;; Auto vars:     Size  Location     Type
;;  ain@i           1    5[COMRAM] unsigned char 
;; Return value:  Size  Location     Type
;;		None               void
;; Registers used:
;;		wreg, fsr0l, fsr0h, status,2, status,0, btemp, btemp+1
;; Tracked objects:
;;		On entry : 0/0
;;		On exit  : 0/0
;;		Unchanged: 0/0
;; Data sizes:   BITCOMRA  COMRAMBITBANK0   BANK0BITBANK1   BANK1BITBANK2   BANK2BITBANK3   BANK3BITBANK4   BANK4BITBANK5   BANK5BITBANK6   BANK6BITBANK7   BANK7BITBANK8   BANK8BITBANK9   BANK9BITBANK1  BANK10BITBANK1  BANK11BITBANK1  BANK12BITBANK1  BANK13BITBANK1  BANK14
;;      Params:         0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Locals:         0       1       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Temps:          0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Totals:         0       1       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;Total ram usage:        1 bytes
;; Hardware stack levels required when called:    1
;; This function calls:
;;		_crc16
;; This function is called by:
;;		Startup code after reset
;; This function uses a non-reentrant model
;;
psect	text0,class=CODE,space=0,reloc=2,group=0
	file	"crc16.c"
	line	18
global __ptext0
__ptext0:
	global	__size_of_main
	__size_of_main	equ	__end_of_main-_main
	
_main:
;incstack = 0
	callstack 29
	line	20
	
l617:
	movlw	0
	movwf	main@i^00h,c
	
l623:
	movff	main@i,wreg
	addlw	low(_buf)
	movwf	fsr0l,c
	movlw	high(_buf)
	clrf	fsr0h,c
	addwfc	fsr0h,f,c
	movff	main@i,indf0
	
l625:
	movlw	1
	addwf	main@i^00h,c,f
	
l627:
	movlw	32-1
	cpfsgt	(main@i)^00h,c
	goto	u121
	goto	u120

u121:
	goto	l623
u120:
	line	21
	
l629:
	movlw	low(_buf)
	movwf	(crc16@p)^00h,c

	movlw	32
	movwf	crc16@n^00h,c
	call	_crc16
	movff	?_crc16,_crc
	movff	?_crc16+1,_crc+1
	line	22
	
l21:
	global	start
	goto	start
	callstack 0
GLOBAL	__end_of_main
	__end_of_main:
	signat	_main,25
	global	_crc16

;; *************** function _crc16 *****************
;; Defined at:
;;		line 4 in file "crc16.c"
;; Parameters:    Size  Location     Type
;;  rc16@p          1    0[COMRAM] PTR const unsigned char 
;;		 -> _buf(32), 
;;  rc16@n          1    1[COMRAM] unsigned char 
;; Auto vars:     Size  Location     Type
;;  rc16@c          2    3[COMRAM] unsigned int 
;;  rc16@i          1    2[COMRAM] unsigned char 
;; Return value:  Size  Location     Type
;;                  2    0[      ] unsigned int 
;; Registers used:
;;		wreg, fsr0l, fsr0h, status,2, status,0, btemp, btemp+1
;; Tracked objects:
;;		On entry : 0/0
;;		On exit  : 0/0
;;		Unchanged: 0/0
;; Data sizes:   BITCOMRA  COMRAMBITBANK0   BANK0BITBANK1   BANK1BITBANK2   BANK2BITBANK3   BANK3BITBANK4   BANK4BITBANK5   BANK5BITBANK6   BANK6BITBANK7   BANK7BITBANK8   BANK8BITBANK9   BANK9BITBANK1  BANK10BITBANK1  BANK11BITBANK1  BANK12BITBANK1  BANK13BITBANK1  BANK14
;;      Params:         0       2       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Locals:         0       3       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Temps:          0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;      Totals:         0       5       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0       0
;;Total ram usage:        5 bytes
;; Hardware stack levels used:    1
;; This function calls:
;;		Nothing
;; This function is called by:
;;		_main
;; This function uses a non-reentrant model
;;
psect	text1,class=CODE,space=0,reloc=2,group=0
	file	"crc16.c"
	line	4
global __ptext1
__ptext1:
	global	__size_of_crc16
	__size_of_crc16	equ	__end_of_crc16-_crc16
	
_crc16:
;incstack = 0
	callstack 31
	line	5
	
l593:
	movlw	low(65535)
	movwf	crc16@c^00h,c
	movlw	high(65535)
	movwf	crc16@c+1^00h,c
	goto	l7
	line	8
	
l595:
	movff	crc16@p,fsr0l
	clrf	fsr0h,c
	movf	indf0,w,c
	movwf	btemp,c
	clrf	btemp+1,c
	movf	btemp,w,c
	xorwf	crc16@c^00h,c,f
	movf	btemp+1,w,c
	xorwf	crc16@c+1^00h,c,f
	line	9
	
l597:
	movlw	1
	addwf	crc16@p^00h,c,f
	line	10
	
l599:
	movlw	0
	movwf	crc16@i^00h,c
	line	11
	
l605:
	movf	crc16@c^00h,c,w
	andlw	low(1)
	iorlw	0
	btfsc	status,2
	goto	u91
	goto	u90
u91:
	goto	l609
u90:
	
l607:
	movff	crc16@c,btemp
	movff	crc16@c+1,btemp+1
	bcf	status,0
	rrcf	btemp+1,f,c
	rrcf	btemp,f,c
	movlw	01h
	xorwf	btemp,f,c
	movlw	0A0h
	xorwf	btemp+1,f,c
	movff	btemp,crc16@c
	movff	btemp+1,crc16@c+1
	goto	l611
	line	12
	
l609:
	bcf	status,0,c
	rrcf	crc16@c+1^00h,c,f
	rrcf	crc16@c^00h,c,f
	line	10
	
l611:
	movlw	1
	addwf	crc16@i^00h,c,f
	
l613:
	movlw	8-1
	cpfsgt	(crc16@i)^00h,c
	goto	u101
	goto	u100

u101:
	goto	l605
u100:
	line	14
	
l615:
	movlw	1
	subwf	crc16@n^00h,c,f
	line	15
	
l7:
	line	7
	tstfsz	(crc16@n)^00h,c
	goto	u111
	goto	u110
u111:
	goto	l595
u110:
	line	15
	
l13:
	line	16
	movff	crc16@c,?_crc16
	movff	crc16@c+1,?_crc16+1
	line	17
	
l14:
	return	;funcret
	dw	0FFFFh; errata NOP
	callstack 0
GLOBAL	__end_of_crc16
	__end_of_crc16:
	signat	_crc16,8250
	GLOBAL	__activetblptr
__activetblptr	EQU	0
	psect	intsave_regs,class=BIGRAM,space=1,noexec
	PSECT	rparam,class=COMRAM,space=1,noexec
	GLOBAL	__Lrparam
	FNCONF	rparam,??,?
	GLOBAL	___rparam_used
	___rparam_used EQU 1
	GLOBAL	___param_bank
	___param_bank EQU 0
GLOBAL	__Lparam, __Hparam
GLOBAL	__Lrparam, __Hrparam
__Lparam	EQU	__Lrparam
__Hparam	EQU	__Hrparam
       psect   temp,common,ovrld,class=COMRAM,space=1
	global	btemp
btemp:
	ds	8
	global	wtemp0
	wtemp0 set btemp+0
	global	wtemp1
	wtemp1 set btemp+2
	global	wtemp2
	wtemp2 set btemp+4
	global	wtemp3
	wtemp3 set btemp+6
	global	wtemp8
	wtemp8 set btemp+1
	global	ttemp0
	ttemp0 set btemp+0
	global	ttemp1
	ttemp1 set btemp+3
	global	ttemp5
	ttemp5 set btemp+1
	global	ttemp6
	ttemp6 set btemp+4
	global	ttemp7
	ttemp7 set btemp+8
	global	ltemp0
	ltemp0 set btemp+0
	global	ltemp1
	ltemp1 set btemp+4
	global	lltemp0
	lltemp0 set btemp+0
	end
