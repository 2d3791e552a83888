/*
** types: the type records of the code generator.
**
** Every declaration and tree node carries a Type.  Types are made while the
** intermediate code is read and never freed; a type is shared by every user,
** and only the derivations, the qualifier operations and the two copies make
** a new record out of an existing one.  A T_QUAL record wraps exactly one
** unqualified type; queries look through one wrapper.
**
** The basic-type and qualifier rows are the target's lists (target.h); this
** module makes each basic row a type named by its letters (types_init, which
** also enters the row's symbol) and keeps handles on the types the front end
** names.  Type strings of the intermediate code are read by typeParse.
**
** Types from different declarations and files meet in one program: the
** comparison, the convertibility of pointers between structures, the
** identity of structure definitions and the layout of members are kept in
** typecmp.cpp.  Two program-wide settings enter there: the C90 mode of the
** settings (unions and enums compare in order, else by name) and the
** alignment cap of layout, which is 0 here (no padding).
**
** Module state: gTypes (the handles, the 64-bit-use note, the alignment cap
** and the unsafe-conversion switch); types_reset.
*/
#ifndef ORVIK_PRO_TYPES_H
#define ORVIK_PRO_TYPES_H

#include <cstdint>

struct Symbol;
struct Vector;

enum { T_PTR = 1, T_FTN = 2, T_ARRAY = 3, T_QUAL = 4, T_BASIC = 5, T_STRUCT = 6, T_ENUM = 7 };

enum : uint64_t {
  TA_CODEPTR = 0x2,
  TA_DATAPTR = 0x8,
  TA_VARARG = 0x10,
  TA_FMARK = 0x40,
  TA_COMPARING = 0x200,
  TA_UNION = 0x800,
  TA_NOPROTO = 0x100000000ull,
  TA_INHERIT = 30  /* the bits every derived type takes from its base */
};

/* Qualifier bits the front end itself tests; const and eeprom are the
** target's (target.qualConst, target.qualEeprom). */
enum : uint64_t {
  Q_VOLATILE = 0x2,
  Q_FAR = 0x4,
  Q_NEAR = 0x8,
  Q_PERSISTENT = 0x20,
  Q_REENTRANT = 0x40,
  Q_MINKVG = 0x1000
};

struct Type {
  uint32_t t_item;     /* T_* */
  Type *t_base;        /* pointee, return, element or wrapped type */
  uint32_t t_dim;      /* array count; function signature (low 8 bits) */
  uint32_t t_memsize;
  uint8_t t_arith;     /* 0 void, 1 signed, 2 unsigned, 3 float, 4 bit */
  uint64_t t_quals;    /* T_QUAL: qualifier bits */
  const char *t_name;  /* basic letters; tag name "S%d" */
  Symbol *t_tag;
  uint32_t t_size;
  int32_t t_align;     /* alignment minus one */
  uint32_t t_ptrkind;
  Vector *t_members;   /* struct/enum members; function parameter types */
  uint64_t t_attr;
};

struct TypesState {
  Type *tVoid, *tBit, *tChar, *tUchar, *tInt, *tLong, *tUlong, *tO, *tUO, *tX, *tUX, *tF, *tD;
  Type *tConstUchar;   /* installed by the target (initSpaceTypes) */
  uint32_t *longlong;  /* the --ll= word: bit 0 enabled, bit 1 used */
  int32_t alignCap;    /* largest member alignment minus one in layout (0: bytes) */
  int unsafeConvCheck; /* warning 1264 of pointer conversions is on */
};
extern TypesState gTypes;

void types_reset(void);
/* Makes the basic types and their symbols (class 'P', s_flags 0x1000). */
void types_init(void);
/* The target's rows. */
const struct TargetBasicRow *types_basicRow(uint32_t i);
uint32_t types_basicCount(void);
const struct TargetQualRow *types_qualRow(uint32_t i); /* null past the end */

Type *typeNew(uint32_t kind);
Type *typeDerive(Type *base, uint32_t kind);
Type *typeNewQual(Type *t, uint64_t bits);
Type *typeAddQual(Type *t, uint64_t bits);
Type *typeRemoveQual(Type *t, uint64_t bits);
uint64_t typeQuals(const Type *t);
Type *typeUnqual(Type *t);
/* A function type, under its qualifiers, whose parameter list ends in "...". */
int typeIsVarargFunction(Type *t);
Type *typeCopyChain(Type *t);
Type *typeCopyDeep(Type *t);
Type *typeParse(const char *text);
uint64_t get_qual(int letter);
Type *typeSub(Type *t);
uint32_t typeSize(const Type *t);
int32_t typeAlignment(const Type *t);
uint32_t typeArith(const Type *t);
int typeIsIntegral(const Type *t);
int typeIsBit(const Type *t);
int typeIsPtrToArrays(const Type *t);
Type *typeStripFtnArray(Type *t);
Type *typeStripPtrArray(Type *t);
void typeSetArrayDim(Type *t, uint32_t count);
Symbol *typeFirstMember(Type *t);
Symbol *typeNextMember(Type *t);
void typeMemberIterDone(Type *t);
/* The member of that index; null past the last or for a type with no members. */
Symbol *typeMemberAt(Type *t, uint32_t index);
Type *typeFindBasic(uint32_t size, uint32_t arith);
int32_t basicTableMax(uint32_t size);
Type *typeIntegralCommon(Type *a, Type *b);
/* Array of count elements of t (a wrapper moved outside the array). */
Type *typeArrayOf(Type *t, uint32_t count);
/* True when t (through one wrapper) is of that kind. */
int typeIs(const Type *t, uint32_t kind);
/* Structural equality.  Basic types are equal by size and class,
** pointers by their targets (not their sizes), arrays by nonzero counts,
** functions by their parameter lists unless either has no prototype;
** structures by their members in order (unions in C99 mode by member
** name), never recursing into a pair already under comparison.  With
** strict, an incomplete structure equals only one of the same C tag name. */
bool typeCompare(Type *a, Type *b, int strict);
bool typeSame(Type *a, Type *b);
/* Parameter lists of equal length and strictly equal types pairwise. */
bool typeParamsCompare(Type *a, Type *b);
/* Whether a pointer to a may stand for a pointer to b; the points-to nodes
** of b's pointer members receive the targets of a's. */
bool typePtrConvertible(Type *a, Type *b);
/* Before completion, warning 1264 when the pointers do not convert and the
** check is on (gTypes.unsafeConvCheck). */
void typeCheckPtrConversion(Type *a, Type *b);
/* Two structure definitions are the same: names, types, member names,
** bit-fields and nested structures.  structDiffers is 0 when they are (the
** compare callback of the table of structure definitions). */
bool structMembersSame(const char *nameA, Type *a, const char *nameB, Type *b);
int structDiffers(const Symbol *a, const Symbol *b);
/* Lays out the members (no padding below the alignment cap; a bit-field
** never crosses a byte) and sets the size; true when the size changed.
** A bit-field wider than 8 bits is error 741. */
bool typeLayout(Type *t);
/* Rounded average member size of a structure (cached in t_memsize; a
** structure without members counts 1), else the size, at least 1; array
** levels are looked through.  A placement weight. */
uint32_t typeAvgMemberSize(Type *t);
/* Hash of a structure definition: its tag's C name and the first letters
** of its named members. */
uint32_t structHash(const Symbol *tag);

/* The type in the type-string grammar, "[n]" per array level and "{hex}"
** for a wrapper's bits (the check aid's form); interned. */
const char *typeDumpText(const Type *t);

#endif
