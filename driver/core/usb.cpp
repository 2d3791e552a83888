// usb: the USB description reader and the descriptor tables it writes.
#include "usb.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "freecache.h"
#include "stringcache.h"
#include "vector.h"

namespace {

// Reads a line-oriented USB description into one record tree per device and prints each tree as C
// source: a byte array of descriptors plus the tables that point into it. generate_usb_descriptors
// drives both halves. It takes lines from readLine, hands each DEVICE block to parse_usb_file,
// which descends through readConfig, readInterface, readEndpoint and readFunction, and then calls
// writeDevice on the finished trees. Everything passes through gUsb, whose single line buffer is
// shared by all block readers. The readers add up descriptor sizes while parsing, whereas the
// writer works out offsets while printing, so both must agree on each descriptor's length.
struct UsbEndpoint {
  uint32_t number, direction, type, packetSize, interval, offset;
};

// The nine bytes of the descriptor are length, type and the seven in bytes. Of these, bytes[0]
// holds the yes/no bits, 1 and 2 the timeout, 3 and 4 the transfer size, 5 and 6 the version, each
// pair low byte first.
struct UsbFunction {
  uint32_t length, type;
  unsigned char bytes[7];
};

// The interface owns its endpoint and function records. name is an index into the device's
// strings, not a pointer, and offset is filled in by writeDevice.
struct UsbInterface {
  uint32_t number, cls, subclass, protocol, name, offset;
  Vector *endpoints, *functions;
};

// total is the byte length of the configuration descriptor together with everything below it, and
// grows as the nested blocks are read. power is in units of 2 mA. offset is unknown until
// writeDevice runs.
struct UsbConfig {
  uint32_t id, name, attributes, power, total, offset;
  Vector *interfaces;
};

struct UsbDevice {
  const char *name;
  int validName;  /* a C identifier: only such a device is written */
  uint32_t cls, subclass, protocol, packetSize, version, vid, pid, release;
  uint32_t manufacturer, product, serial;
  Vector *configs;
  Vector *strings;  /* interned texts; a text's index is its position + 1 */
};

// The two counters run on across the devices of a file, and usb_reset sets them back to 0. buf
// belongs to getline, which may move it when a longer line arrives.
struct UsbState {
  Vector *devices;
  const char *defaultSerial;
  uint32_t nextConfig, nextInterface;
  FILE *in;
  const char *file;
  uint32_t line;
  char *buf;
  size_t bufSize;
} gUsb;

/* One line of the description: the keyword and the value after it. */
struct UsbLine {
  // Both point into gUsb.buf and last only until the next readLine, so a block reader must intern
  // a name it was given before it reads its first line.
  const char *keyword, *value;
};

/* Reads the next line that is not a comment; false at the end of the file. */
bool readLine(UsbLine *l) {
  for (;;) {
    ssize_t n = getline(&gUsb.buf, &gUsb.bufSize, gUsb.in);
    if (n < 0) return false;
    gUsb.line++;
    char *p = gUsb.buf;
    p[strcspn(p, "\r\n")] = '\0';
    while (*p == ' ' || *p == '\t') p++;
    // Blank lines are skipped as well, but gUsb.line has already counted them, so reported line
    // numbers match the file.
    if (*p == '\0' || *p == '#' || *p == ';') continue;
    // The keyword ends at the first blank or "=", and the value starts one character later:
    // "VID=0x1234" gives "VID" and "0x1234". A line with a keyword alone gets an empty value,
    // because value then stays on the terminating null instead of stepping past it.
    char *end = p + strcspn(p, " \t=");
    char *value = end;
    if (*end != '\0') value = end + 1;
    *end = '\0';
    value[strcspn(value, "=")] = '\0';
    l->keyword = p;
    l->value = value;
    return true;
  }
}

// Keywords match in either case.
bool is(const UsbLine &l, const char *keyword) { return strcasecmp(l.keyword, keyword) == 0; }

void invalid(const UsbLine &l, const char *reason) { alert_msg(1236, l.keyword, reason); }

/* A number in C notation at the start of text (after blanks); false when none. */
bool number(const char *text, uint32_t *out, const char **rest = nullptr) {
  char *end;
  errno = 0;
  // Base 0 takes the notation from the prefix: "0x10" is 16, "010" is 8 and "10" is 10. When no
  // digits are found *out is left alone, so callers either set a default beforehand or assign one
  // on failure.
  unsigned long v = strtoul(text, &end, 0);
  if (end == text) return false;
  *out = (uint32_t)v;
  // rest is left on the first character after the number, which lets version and classTriple look
  // for their "." or ",".
  if (rest) *rest = end;
  return true;
}

/* The word of a value without blanks around it. */
const char *word(const char *text, size_t n) {
  while (n && (*text == ' ' || *text == '\t')) text++, n--;
  while (n && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
  return stringcache_prefix(text, (uint32_t)n);
}

/* "yes" 1, "no" 0, anything else -1 with 1236. */
int yesNo(const UsbLine &l) {
  const char *w = word(l.value, strlen(l.value));
  if (strcasecmp(w, "yes") == 0) return 1;
  if (strcasecmp(w, "no") == 0) return 0;
  invalid(l, "expected \"yes\" or \"no\"");
  return -1;
}

/* "major.minor" as major * 256 + minor; a missing minor counts as 0. */
bool version(const UsbLine &l, uint32_t *out) {
  // "2.0" gives 2 * 256 + 0 = 512, or 0x0200, which the writer splits into 0x00, 0x02. Text after
  // the minor number is ignored.
  uint32_t major, minor = 0;
  const char *rest;
  if (!number(l.value, &major, &rest)) {
    invalid(l, "expected version number");
    return false;
  }
  if (*rest == '.' && !number(rest + 1, &minor)) minor = 0;
  *out = major * 256 + minor;
  return true;
}

/* "c[,s[,p]]" into three numbers. */
void classTriple(const UsbLine &l, uint32_t *c, uint32_t *s, uint32_t *p) {
  const char *rest;
  if (!number(l.value, c, &rest)) {
    invalid(l, "");
    return;
  }
  // Each further number is read only if a comma follows the one before, so "3" sets the class
  // alone and leaves the subclass and protocol as they were.
  if (*rest == ',' && number(rest + 1, s, &rest) && *rest == ',') number(rest + 1, p);
}

// Returns the descriptor index of text, entering it on first use. Interned texts are equal exactly
// when their pointers are, so no strcmp is needed. Indexes start at 1 because 0 means "no string"
// and descriptor 0 holds the language ids.
uint32_t stringIndex(UsbDevice *d, const char *text) {
  const char *t = stringcache_add(text);
  for (uint32_t i = 0; i < vec_size(d->strings); i++)
    if (vec_elementAt(d->strings, i) == t) return i + 1;
  return vec_add(d->strings, t) + 1;
}

const char *stringText(const UsbDevice *d, uint32_t index) {
  return index ? (const char *)vec_elementAt(d->strings, index - 1) : "";
}

// The ranges are spelled out in ASCII so that the locale cannot let other letters through. An
// empty name fails on the first test, its null being neither a letter nor "_".
bool isIdentifier(const char *s) {
  if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || *s == '_')) return false;
  for (s++; *s; s++)
    if (!((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_')) return false;
  return true;
}

/* ---------------------------------------------------------------- blocks */

enum { BLOCK_DONE, BLOCK_EOF };

// The record joins the interface before its lines are read, so a block cut short by the end of the
// file is still written and freed with the tree. Both exits add the length to the configuration's
// total for the same reason.
int readFunction(UsbDevice *d, UsbConfig *c, UsbInterface *i) {
  UsbFunction *f = (UsbFunction *)mem_alloc(sizeof *f);
  f->length = 9;
  f->type = 0x21;
  vec_add(i->functions, f);
  // The position in this table is the bit number in bytes[0]: UPLOAD is entry 1, so "UPLOAD=yes"
  // sets mask 0x02 and "no" clears it. An unreadable answer gives -1 and changes nothing.
  static const char *const bits[] = {"DOWNLOAD", "UPLOAD", "TOLERANT", "DETACH"};
  UsbLine l;
  while (readLine(&l)) {
    if (is(l, "ENDFUNCTION")) {
      c->total += f->length;
      return BLOCK_DONE;
    }
    int bit = -1;
    for (int b = 0; b < 4; b++)
      if (is(l, bits[b])) bit = b;
    uint32_t v;
    if (bit >= 0) {
      int on = yesNo(l);
      if (on == 1) f->bytes[0] |= (unsigned char)(1u << bit);
      if (on == 0) f->bytes[0] &= (unsigned char)~(1u << bit);
    } else if (is(l, "TIMEOUT")) {
      if (!number(l.value, &v)) v = 0;
      // Low byte first: a timeout of 1000 (0x03E8) is stored as 0xE8, 0x03.
      f->bytes[1] = (unsigned char)v;
      f->bytes[2] = (unsigned char)(v >> 8);
    } else if (is(l, "TRANSFER")) {
      if (!number(l.value, &v)) v = 0;
      // The limit is the device's packet size as read so far, which is 64 until a PACKETSIZE line
      // has been seen, so the order of the lines matters. A larger value is reported but still
      // stored.
      if (v > d->packetSize) invalid(l, "");
      f->bytes[3] = (unsigned char)v;
      f->bytes[4] = (unsigned char)(v >> 8);
    } else if (is(l, "VERSION")) {
      if (version(l, &v)) {
        f->bytes[5] = (unsigned char)v;
        f->bytes[6] = (unsigned char)(v >> 8);
      }
    } else {
      alert_msg(1235, l.keyword);
    }
  }
  c->total += f->length;
  return BLOCK_EOF;
}

// The trailing underscore keeps the parameter from hiding the function number, which is called
// below.
int readEndpoint(UsbInterface *i, uint32_t number_) {
  UsbEndpoint *e = (UsbEndpoint *)mem_alloc(sizeof *e);
  e->number = number_;
  vec_add(i->endpoints, e);
  UsbLine l;
  while (readLine(&l)) {
    uint32_t v;
    if (is(l, "ENDENDPOINT")) return BLOCK_DONE;
    if (is(l, "DIR")) {
      const char *w = word(l.value, strlen(l.value));
      if (strcasecmp(w, "in") == 0)
        e->direction = 0x80;
      else if (strcasecmp(w, "out") == 0)
        e->direction = 0;
      else
        invalid(l, "expected \"in\" or \"out\"");
    } else if (is(l, "TYPE")) {
      // The values are the transfer type codes of the endpoint descriptor; "iso" and
      // "isosynchronous" are two spellings of one type. An unknown word is reported and leaves the
      // type unchanged.
      static const struct {
        const char *name;
        uint32_t type;
      } types[] = {{"control", 0}, {"iso", 1}, {"isosynchronous", 1}, {"bulk", 2}, {"interrupt", 3}};
      const char *w = word(l.value, strlen(l.value));
      int found = 0;
      for (const auto &t : types)
        if (strcasecmp(w, t.name) == 0) e->type = t.type, found = 1;
      if (!found) invalid(l, "");
    } else if (is(l, "PACKETSIZE")) {
      if (!number(l.value, &v)) v = 0;
      e->packetSize = v;
      if (v > 1024) invalid(l, "must be <= 1024");
    } else if (is(l, "INTERVAL")) {
      if (!number(l.value, &v)) v = 0;
      e->interval = v;
      if (v >= 256) invalid(l, "must be <= 255");
    } else {
      alert_msg(1235, l.keyword);
    }
  }
  return BLOCK_EOF;
}

// The name is interned before the first readLine, which would overwrite it. Interface numbers
// start at 0, unlike configuration ids.
int readInterface(UsbDevice *d, UsbConfig *c, const char *name) {
  UsbInterface *i = (UsbInterface *)mem_alloc(sizeof *i);
  i->number = gUsb.nextInterface++;
  i->name = stringIndex(d, name);
  i->endpoints = vec_new();
  i->functions = vec_new();
  vec_add(c->interfaces, i);
  // The 9 bytes of the interface descriptor itself; endpoints add 7 each below and readFunction
  // adds its own. A configuration with one interface and two endpoints comes to 9 + 9 + 14 = 32.
  c->total += 9;
  UsbLine l;
  while (readLine(&l)) {
    if (is(l, "ENDINTERFACE")) return BLOCK_DONE;
    if (is(l, "CLASS")) {
      classTriple(l, &i->cls, &i->subclass, &i->protocol);
    } else if (is(l, "ENDPOINT")) {
      // A value without a number leaves n at 0, so a missing and a zero endpoint number get the
      // same message. The block is read either way, which keeps its lines from being taken for
      // interface keywords.
      uint32_t n = 0;
      number(l.value, &n);
      if (n == 0) alert_msg(1237);
      c->total += 7;
      // The end of the file inside a nested block ends every enclosing block too, so BLOCK_EOF is
      // passed straight up to parse_usb_file.
      if (readEndpoint(i, n) == BLOCK_EOF) return BLOCK_EOF;
    } else if (is(l, "DFU_FUNCTION")) {
      if (readFunction(d, c, i) == BLOCK_EOF) return BLOCK_EOF;
    } else {
      alert_msg(1235, l.keyword);
    }
  }
  return BLOCK_EOF;
}

int readConfig(UsbDevice *d, const char *name) {
  UsbConfig *c = (UsbConfig *)mem_alloc(sizeof *c);
  // The increment comes first, so ids start at 1; in USB, configuration value 0 stands for the
  // unconfigured state.
  c->id = ++gUsb.nextConfig;
  c->name = stringIndex(d, name);
  // Bit 7 is set in every USB configuration descriptor. Alone it means bus powered without remote
  // wakeup; 0x40 adds self powered and 0x20 wakeup.
  c->attributes = 0x80;
  c->total = 9;
  c->interfaces = vec_new();
  vec_add(d->configs, c);
  UsbLine l;
  while (readLine(&l)) {
    if (is(l, "ENDCONFIG")) return BLOCK_DONE;
    if (is(l, "POWER")) {
      // The value is "bus" or "self", a comma and the current: for "bus,100" n is 3, the word is
      // "bus" and the number starts at value + 4.
      size_t n = strcspn(l.value, ",");
      const char *w = word(l.value, n);
      uint32_t ma = 0;
      if (strcasecmp(w, "self") == 0)
        c->attributes |= 0x40;
      else if (strcasecmp(w, "bus") != 0) {
        invalid(l, "expected \"bus\" or \"self\"");
        continue;
      }
      // Testing for the comma first matters: without one, value[n] is the terminating null and
      // value + n + 1 would lie past the text. Accepted currents are halved with rounding up,
      // since the descriptor counts in 2 mA steps: 100 gives 50, and 101 gives 51, printed as 102
      // mA.
      if (l.value[n] != ',' || !number(l.value + n + 1, &ma) || ma == 0)
        invalid(l, "expected current draw in mA > 0");
      else
        c->power = (ma + 1) / 2;
    } else if (is(l, "WAKEUP")) {
      int on = yesNo(l);
      if (on == 1) c->attributes |= 0x20;
      if (on == 0) c->attributes &= ~0x20u;
    } else if (is(l, "INTERFACE")) {
      if (readInterface(d, c, l.value) == BLOCK_EOF) return BLOCK_EOF;
    } else {
      alert_msg(1235, l.keyword);
    }
  }
  return BLOCK_EOF;
}

// The file's default serial is used only where the device gave none. It is looked up when the
// device ends, so a top-level SERIAL line has no effect on devices that ended before it. With
// neither, serial stays 0 and writeDevice reserves an entry for the program to fill.
void endDevice(UsbDevice *d) {
  if (d->serial == 0 && gUsb.defaultSerial) d->serial = stringIndex(d, gUsb.defaultSerial);
}

}  // namespace

// The device is added to gUsb.devices before its block is read, so usb_reset can free it however
// the block ends. A name that is not an identifier does not stop the reading: the block is still
// consumed and checked, and only the writing is skipped.
bool parse_usb_file(const char *name) {
  UsbDevice *d = (UsbDevice *)mem_alloc(sizeof *d);
  d->name = stringcache_add(name);
  d->packetSize = 64;
  d->configs = vec_new();
  d->strings = vec_new();
  vec_add(gUsb.devices, d);
  /* The name is the stem of the device's C identifiers. */
  d->validName = isIdentifier(d->name);
  if (!d->validName) alert_msg(1236, "DEVICE", "expected a C identifier");
  UsbLine l;
  while (readLine(&l)) {
    uint32_t v;
    if (is(l, "ENDDEVICE")) {
      endDevice(d);
      return true;
    }
    if (is(l, "USB")) {
      version(l, &d->version);
    } else if (is(l, "CLASS")) {
      classTriple(l, &d->cls, &d->subclass, &d->protocol);
    } else if (is(l, "PACKETSIZE")) {
      if (!number(l.value, &v)) v = 0;
      d->packetSize = v;
      if (v > 1024) invalid(l, "must be <= 1024");
    } else if (is(l, "VID") || is(l, "PID") || is(l, "RELEASE")) {
      // On a value without a number the field keeps what it had.
      if (!number(l.value, &v)) {
        invalid(l, "");
        continue;
      }
      *(is(l, "VID") ? &d->vid : is(l, "PID") ? &d->pid : &d->release) = v;
    } else if (is(l, "MANUFACTURER")) {
      d->manufacturer = stringIndex(d, l.value);
    } else if (is(l, "PRODUCT")) {
      d->product = stringIndex(d, l.value);
    } else if (is(l, "SERIAL")) {
      d->serial = stringIndex(d, l.value);
    } else if (is(l, "CONFIG")) {
      // Leaving the loop rather than returning lets endDevice supply the default serial to a
      // device cut off by the end of the file.
      if (readConfig(d, l.value) == BLOCK_EOF) break;
    } else {
      alert_msg(1235, l.keyword);
    }
  }
  endDevice(d);
  return false;
}

/* ---------------------------------------------------------------- writer */

namespace {

// Prints the descriptors in depth-first order and keeps offset equal to the number of array bytes
// printed so far, starting after the 18 of the device descriptor. With one configuration, one
// interface and two endpoints the offsets are 18, 27, 36 and 43, and the strings start at 50. Any
// change to the printed bytes must change offset, and the reader's total, by the same amount.
void writeDevice(FILE *o, UsbDevice *d) {
  const char *n = d->name;
  uint32_t offset = 18;
  fprintf(o, "// USB Device \"%s\"\n\n", n);
  fprintf(o, "static USB_CONST unsigned char %s_data[] = {\n", n);
  fprintf(o, "\t%d, 1,\t\t\t// %d byte device descriptor \n", 18, 18);
  fprintf(o, "\t0x%2.2X, 0x%2.2X,\t\t// USB version\n", d->version & 0xFF, (d->version >> 8) & 0xFF);
  fprintf(o, "\t0x%2.2X,0x%2.2X,0x%2.2X,\t\t// class,subclass,protocol\n", d->cls, d->subclass, d->protocol);
  fprintf(o, "\t%d,\t\t\t// max packet size\n", (int)d->packetSize);
  // These three are 16-bit fields and go out low byte first: 0x1234 is printed as 0x34, 0x12.
  const struct {
    const char *what;
    uint32_t value;
  } ids[] = {{"Vendor ID", d->vid}, {"Product ID", d->pid}, {"Product release", d->release}};
  for (const auto &id : ids)
    fprintf(o, "\t0x%2.2X, 0x%2.2X,\t\t// %s: 0x%X/%d\n", id.value & 0xFF, (id.value >> 8) & 0xFF, id.what, id.value,
            (int)id.value);
  fprintf(o, "\t%d,\t\t\t// manufacturer: \"%s\"\n", (int)d->manufacturer, stringText(d, d->manufacturer));
  fprintf(o, "\t%d,\t\t\t// product: \"%s\"\n", (int)d->product, stringText(d, d->product));
  if (d->serial)
    fprintf(o, "\t%d,\t\t\t// serial: \"%s\"\n", (int)d->serial, stringText(d, d->serial));
  else
    fprintf(o, "\t%d,\t\t\t// Custom serial\n", (int)vec_size(d->strings) + 1);
  fprintf(o, "\t%d,\t\t\t// number of configurations\n\n", (int)vec_size(d->configs));

  static const char *const types[] = {" control", " isosynchronous", " bulk", " interrupt"};
  for (uint32_t ci = 0; ci < vec_size(d->configs); ci++) {
    UsbConfig *c = (UsbConfig *)vec_elementAt(d->configs, ci);
    // Kept for the configurations table, which is printed after the data array is complete.
    c->offset = offset;
    offset += 9;
    fprintf(o, "\t// Configuration %d\n\n", (int)c->id);
    fprintf(o, "\t\t%d, 2,\t\t// %d byte configuration descriptor \n", 9, 9);
    fprintf(o, "\t\t0x%2.2X, 0x%2.2X,\t// total size of conf/interface/endpoint descriptors = %d\n", c->total & 0xFF,
            (c->total >> 8) & 0xFF, (int)c->total);
    fprintf(o, "\t\t%d,\t\t// number of interfaces in this configuration\n", (int)vec_size(c->interfaces));
    fprintf(o, "\t\t%d,\t\t// configuration identifier\n", (int)c->id);
    fprintf(o, "\t\t%d,\t\t// configuration name: \"%s\"\n", (int)c->name, stringText(d, c->name));
    fprintf(o, "\t\t0x%2.2X,\t\t// attributes: %s%s", c->attributes, (c->attributes & 0x20) ? "Wakeup=yes; " : "Wakeup=no; ",
            (c->attributes & 0x40) ? "self powered\n" : "bus powered\n");
    fprintf(o, "\t\t0x%2.2X,\t\t// power=%dmA\n\n", c->power, (int)(c->power * 2));
    for (uint32_t ii = 0; ii < vec_size(c->interfaces); ii++) {
      UsbInterface *i = (UsbInterface *)vec_elementAt(c->interfaces, ii);
      i->offset = offset;
      offset += 9;
      fprintf(o, "\t\t// Interface %d\n", (int)i->number);
      fprintf(o, "\t\t\t%d, 4,\t\t// %d byte interface descriptor \n", 9, 9);
      fprintf(o, "\t\t\t%d,\t\t// interface identifier\n", (int)i->number);
      fprintf(o, "\t\t\t0,\t\t// alternate identifier\n");
      fprintf(o, "\t\t\t%d,\t\t// number of endpoints\n", (int)vec_size(i->endpoints));
      fprintf(o, "\t\t\t0x%2.2X,0x%2.2X,0x%2.2X,\t// class,subclass,protocol\n", i->cls, i->subclass, i->protocol);
      fprintf(o, "\t\t\t%d,\t\t// interface name: \"%s\"\n", (int)i->name, stringText(d, i->name));
      for (uint32_t ei = 0; ei < vec_size(i->endpoints); ei++) {
        UsbEndpoint *e = (UsbEndpoint *)vec_elementAt(i->endpoints, ei);
        e->offset = offset;
        offset += 7;
        fprintf(o, "\t\t\t// Endpoint %d\n", (int)e->number);
        fprintf(o, "\t\t\t\t%d, 5,\t\t// %d byte endpoint descriptor \n", 7, 7);
        // The direction is bit 7 of the address byte, so endpoint 1 "in" is printed as 0x81 and
        // "out" as 0x01.
        fprintf(o, "\t\t\t\t0x%2.2X,\t\t// Endpoint number (%s)\n", e->number | e->direction, e->direction ? "in" : "out");
        fprintf(o, "\t\t\t\t0x%2.2X,\t\t//%s\n", e->type, types[e->type & 3]);
        fprintf(o, "\t\t\t\t0x%2.2X, 0x%2.2X,\t// Max packet size %d\n", e->packetSize & 0xFF, (e->packetSize >> 8) & 0xFF,
                (int)e->packetSize);
        fprintf(o, "\t\t\t\t%d,\t\t// Latency/polling interval\n", (int)e->interval);
      }
      for (uint32_t fi = 0; fi < vec_size(i->functions); fi++) {
        UsbFunction *f = (UsbFunction *)vec_elementAt(i->functions, fi);
        // An interface's function descriptors follow all of its endpoints, whatever their order in
        // the description.
        offset += f->length;
        fprintf(o, "\n\t\t\t// Function descriptor\n");
        fprintf(o, "\t\t\t\t%d, 0x%X,\t// length and type\n\t\t\t", (int)f->length, f->type);
        for (unsigned char b : f->bytes) fprintf(o, "0x%2.2X, ", b);
        fprintf(o, "\n\n");
      }
    }
  }

  // Holds plain offsets cast to pointers, not objects, so destroying the vector is all the cleanup
  // it needs.
  Vector *stringOffsets = vec_new();
  fprintf(o, "\t// string descriptor 0: language ids\n");
  // Length 4, descriptor type 3 and one language id, 0x0409 (US English), low byte first.
  fprintf(o, "\t4, 3, 9, 4,\n");
  vec_add(stringOffsets, (void *)(uintptr_t)offset);
  offset += 4;
  for (uint32_t si = 0; si < vec_size(d->strings); si++) {
    // Read as unsigned so that bytes above 127 are printed as positive numbers.
    const unsigned char *t = (const unsigned char *)vec_elementAt(d->strings, si);
    size_t len = strlen((const char *)t);
    vec_add(stringOffsets, (void *)(uintptr_t)offset);
    // Each byte of the text becomes a 16-bit character with a zero high byte, after a two-byte
    // head: "AB" is 2 * 2 + 2 = 6 bytes, printed as 6, 3, 65, 0, 66, 0.
    offset += (uint32_t)(2 * len + 2);
    fprintf(o, "\t// string descriptor %d: \"%s\"\n", (int)si + 1, (const char *)t);
    fprintf(o, "\t%d, 3, ", (int)(2 * len + 2));
    for (; *t; t++) fprintf(o, "%d, 0, ", *t);
    fprintf(o, "\n");
  }
  fprintf(o, "\n};\n");
  fprintf(o, "// sizeof table above should be %lu\n\n", (unsigned long)offset);
  fprintf(o, "// Access tables for this device\n");

  fprintf(o, "\nstatic USB_CONST unsigned char * USB_CONST\t%s_configurations[] =\n{\n", n);
  for (uint32_t ci = 0; ci < vec_size(d->configs); ci++)
    fprintf(o, "\t%s_data+%u,\n", n, ((UsbConfig *)vec_elementAt(d->configs, ci))->offset);
  fprintf(o, "};\n");
  fprintf(o, "\nstatic USB_CONST unsigned short %s_conf_sizes[] =\n{\n", n);
  for (uint32_t ci = 0; ci < vec_size(d->configs); ci++)
    fprintf(o, "\t%u,\n", ((UsbConfig *)vec_elementAt(d->configs, ci))->total);
  fprintf(o, "};\n");
  fprintf(o, "\nstatic USB_CONST unsigned char * USB_CONST\t%s_strings[] =\n{\n", n);
  uint32_t entries = vec_size(stringOffsets);
  for (uint32_t si = 0; si < entries; si++)
    fprintf(o, "\t%s_data+%lu,\n", n, (unsigned long)(uintptr_t)vec_elementAt(stringOffsets, si));
  if (d->serial == 0) {
    /* the program supplies the serial text at run time */
    fprintf(o, "\t0,\n");
    // The empty slot counts as an entry, so the string count in the final table covers the index
    // given to the device descriptor.
    entries++;
  }
  fprintf(o, "};\n");
  vec_destroy(stringOffsets);
  fprintf(o, "USB_CONST USB_descriptor_table\t%s_table =\n{\n", n);
  // The initialiser is positional and must keep the member order of USB_descriptor_table: data,
  // configurations, strings, sizes, then the two counts. This table is the one object written
  // without static, so other modules can refer to it.
  fprintf(o, "\t%s_data,\n\t%s_configurations,\n\t%s_strings,\n\t%s_conf_sizes,", n, n, n, n);
  fprintf(o, "\t%u, %u,\n};\n", vec_size(d->configs), entries);
}

// Opens the output file once, ahead of all devices. The #ifndef lets a build choose its own
// USB_CONST, and the structure is printed inside a C comment, so the real definition comes from
// the included header.
const char *const kHeader =
    "#ifndef USB_CONST\n#define\tUSB_CONST\tconst\n#endif\n\n\n"
    "#include\t<mrusb.h>\n\n"
    "/* This structure is defined in mrusb.h, here for reference only\n\n"
    "typedef struct\n{\n\tUSB_CONST unsigned char *\t\t\t\tdevice,\n\t\t\t\t\t\t\t* USB_CONST *\tconfigurations,\n"
    "\t\t\t\t\t\t\t* USB_CONST *\tstrings;\n\tUSB_CONST unsigned short*\t\t\t\tconf_sizes;\n"
    "\tunsigned char\t\t\t\t\t\t\tconf_cnt, string_cnt;\n}\tUSB_descriptor_table;\n"
    "*/\n\n";

}  // namespace

/* Frees every element of v (and those below it, by freeOne) and v. */
static void freeAll(Vector *v, void (*freeOne)(void *)) {
  // A null vector is accepted, which usb_reset needs before any description has been read. freeOne
  // runs first because it reaches the children through the record that is then freed.
  for (uint32_t i = 0; v && i < vec_size(v); i++) {
    if (freeOne) freeOne(vec_elementAt(v, i));
    free(vec_elementAt(v, i));
  }
  if (v) vec_destroy(v);
}

static void freeInterface(void *p) {
  freeAll(((UsbInterface *)p)->endpoints, nullptr);
  freeAll(((UsbInterface *)p)->functions, nullptr);
}
static void freeConfig(void *p) { freeAll(((UsbConfig *)p)->interfaces, freeInterface); }
// The texts are interned and not owned by the device, so only the vector holding them goes.
static void freeDevice(void *p) {
  freeAll(((UsbDevice *)p)->configs, freeConfig);
  vec_destroy(((UsbDevice *)p)->strings);
}

// Clearing the whole state also leaves buf null and bufSize 0, the form in which getline allocates
// a new buffer. Calling it twice is harmless.
void usb_reset(void) {
  freeAll(gUsb.devices, freeDevice);
  if (gUsb.in) fclose(gUsb.in);
  free(gUsb.buf);
  memset(&gUsb, 0, sizeof gUsb);
}

// The record trees stay allocated after the return, until the next call or usb_reset frees them.
bool generate_usb_descriptors(const char *usbFile, const char *cFile) {
  usb_reset();
  gUsb.in = fopen(usbFile, "r");
  if (gUsb.in == nullptr) {
    alert_msg(140, "USB", usbFile);
    return false;
  }
  gUsb.devices = vec_new();
  gUsb.file = usbFile;
  // The address of the counter is passed, not its value, since readLine advances it while messages
  // are being issued.
  alert_setPosition(gUsb.file, &gUsb.line, nullptr, nullptr);
  UsbLine l;
  bool more = true;
  while (more && readLine(&l)) {
    if (is(l, "DEVICE"))
      more = parse_usb_file(l.value);
    else if (is(l, "SERIAL"))
      gUsb.defaultSerial = stringcache_add(l.value);
    else
      alert_msg(1235, l.keyword);
  }
  // Reading is over, so the position is withdrawn before any message about the output file.
  alert_setPosition(nullptr, nullptr, nullptr, nullptr);
  fclose(gUsb.in);
  gUsb.in = nullptr;

  FILE *o = fopen(cFile, "w");
  if (o == nullptr) {
    alert_msg(140, "USB output", cFile);
    return false;
  }
  fputs(kHeader, o);
  for (uint32_t i = 0; i < vec_size(gUsb.devices); i++) {
    UsbDevice *d = (UsbDevice *)vec_elementAt(gUsb.devices, i);
    if (d->validName) writeDevice(o, d);
  }
  // The error flag has to be fetched before fclose, after which the stream may not be used. fclose
  // can fail by itself when the last buffered bytes are flushed, so both results count.
  int failed = ferror(o);
  if (fclose(o) != 0 || failed) {
    alert_msg(140, "USB output", cFile);
    return false;
  }
  return true;
}
