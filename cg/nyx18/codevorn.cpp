/*
** codevorn: the NYX18 psects of absolute Vorn sections.  Every absolute
** data section shares the ABS1 descriptors (selection names them after the
** section of the object it is asked for); an idata section's initial values
** go to the "_i" code psect and an absolute romdata section's objects to
** the CONST one.
*/
#include "code.h"
#include "target.h"

PsectDesc *vornAbsSectionPsect(int role) {
  switch (role) {
  case 'u': return psect_descriptor(7);
  case 'i': return psect_descriptor(8);
  case 'I': return psect_descriptor(9);
  case 'r': return psect_descriptor(11);
  default: return nullptr;
  }
}
