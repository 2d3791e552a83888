// stBuild: the build tests.  Each case runs an installed front (nyx-as,
// orvik-cc itself, orvik-ar) on a small source in a fresh private directory
// and records the command line, the source and any failure in its case.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "buffer.h"
#include "devices.h"
#include "fileutils.h"
#include "freecache.h"
#include "gccopt.h"
#include "osdep.h"
#include "selftests.h"
#include "shahash.h"
#include "stringcache.h"
#include "tsuite.h"
#include "vector.h"
#include "zelinstdir.h"

// Makes the lists of cases that try out the installed compiler, assembler and librarian, and holds
// the functions those cases call. A list function only creates cases; the suite calls the case
// function later, which finds the driver, makes a directory and a source, puts a command together,
// records it and runs it. The captured output goes to an optional check before the exit status is
// judged, so one case can record several failures. The two source paths in the shared state are
// reused between cases, and texts that must outlive their maker go through the string cache.
static const char *const kType = "build test";

static const char kAsmText[] = "#include <zel.inc>\n\tpsect foo\n\tbar:\n\t\tnop\n\tend bar\n";
static const char kCText[] = "#include <zel.h>\n#include <stdio.h>\nint\nmain(void) {\n}\n\n";

/* TAMB devices the installation lists but cannot build for. */
static const char *const kSkipped[] = {"tambzq0", "tambzq1", "tambzq2"};

/* The fixed devices of the macro and library cases, one per core family. */
static const char *const kNyxFixed[] = {"nyx12zq01", "nyx14zq01", "nyx16zq01"};
static const char *const kNyx18Fixed = "nyx18zq01";

// check_preq looks for #define lines and the include search list, so the command stops after
// preprocessing (-E), dumps the macros (-dM) and has the preprocessor report its paths (-Wp,-v).
// The null ends the walk in addExtra.
static const char *const kPreqExtra[] = {"-dM", "-Wp,-v", "-E", nullptr};
static const char *const kLibExtra[] = {"-c", nullptr};

/* ------------------------------------------------------------ helpers */

Vector *vecCommand(const char *command, ...) {
  if (command == nullptr) return nullptr;
  Vector *v = vec_new();
  vec_add(v, command);
  va_list ap;
  va_start(ap, command);
  const char *a;
  while ((a = va_arg(ap, const char *)) != nullptr) vec_add(v, a);
  va_end(ap);
  // This null ends the argument vector. A caller with more words to add pops it, appends them and
  // then adds a new null.
  vec_add(v, nullptr);
  return v;
}

// For nyx-as, -v and the final null the text is "nyx-as -v" and two blanks, one after -v and one
// for the null. It is meant for reports: an argument that holds blanks is not quoted.
const char *vecString(const Vector *v) {
  Buf b = BUF_INIT;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const char *e = (const char *)vec_elementAt(v, i);
    buf_puts(&b, e ? e : "");
    buf_putc(&b, ' ');
  }
  const char *s = stringcache_add(buf_cstr(&b));
  buf_free(&b);
  return s;
}

// The caller frees the returned name. After a failed write or close the partial file is removed
// and the result is null; a length of 0 makes an empty file.
char *data_to_file(const char *directory, const char *extension, const char *bytes, size_t length) {
  char *name = nullptr;
  int fd = osdep_tempOpen(directory ? directory : nullptr, extension, &name);
  if (fd < 0) return nullptr;
  size_t done = 0;
  // write may take fewer bytes than asked, so the rest is offered again: of 60 bytes with 40
  // taken, the next call starts at offset 40 with 20 left. An error or a 0 leaves done short of
  // length, which the test below turns into a failure.
  while (done < length) {
    ssize_t n = write(fd, bytes + done, length - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  if (close(fd) != 0 || done != length) {
    osdep_tempRemove(name);
    free(name);
    return nullptr;
  }
  return name;
}

// Reads to the end of the stream, which for a child's output means until the child has closed it.
// An empty stream gives an empty text, not null. Lines are joined as they were read; only the
// number and its colon are added.
const char *fpString(FILE *fp, int numbered) {
  Buf b = BUF_INIT;
  const char *line;
  for (int n = 1; (line = stringcache_readLine(fp)) != nullptr; n++) {
    if (numbered) buf_printf(&b, "%d: ", n);
    buf_puts(&b, line);
  }
  const char *s = stringcache_add(buf_cstr(&b));
  buf_free(&b);
  return s;
}

const char *fileString(const char *path, int numbered) {
  FILE *fp = path ? fopen(path, "re") : nullptr;
  if (fp == nullptr) return nullptr;
  const char *s = fpString(fp, numbered);
  fclose(fp);
  return s;
}

int skipChip(const char *device) {
  for (const char *s : kSkipped)
    if (strcasecmp(device, s) == 0) return 1;
  return 0;
}

/* The source of the kind, made in dir unless one made earlier still exists. */
static const char *testSource(int assembler, const char *dir) {
  // The returned path may lie in an earlier case's directory, since a source that still exists is
  // reused; dir matters only when a file has to be made. Callers therefore put their output in
  // their own dir, not beside the source. If the earlier file has gone, the new path replaces the
  // stored one.
  const char **path = assembler ? &selftest_state.asmSource : &selftest_state.cSource;
  if (*path != nullptr && osdep_fileExists(*path)) return *path;
  const char *text = assembler ? kAsmText : kCText;
  char *made = data_to_file(dir, assembler ? ".sx" : ".c", text, strlen(text));
  if (made == nullptr) return nullptr;
  *path = stringcache_add(made);
  free(made);
  return *path;
}

// Expects a command whose final null has been popped; the caller adds it again afterwards. The
// extra options thus come after the source on the command line.
static void addExtra(Vector *cmd, const BuildTestSpec *spec) {
  if (spec->commandMode != 2 || spec->extra == nullptr) return;
  for (const char *const *e = spec->extra; *e; e++) vec_add(cmd, *e);
}

// Must be called before runCase, which gives up the command vector.
static void recordDetail(TestCase *tc, const Vector *cmd, const char *source) {
  const char *text = fileString(source, 1);
  tsuite_addTestDetail(tc, stringcache_printf("\ncommand line: %s\n-> test file (%s) contents:\n%s\n", vecString(cmd),
                                              osdep_basename(source), text ? text : ""));
}

/* Runs cmd (destroyed) with its output captured: the output check, then the
** exit status; failure names the case's failure for both. */
static void runCase(TestCase *tc, const BuildTestSpec *spec, Vector *cmd, const char *base, const char *failure,
                    const char *noStart) {
  FILE *fp = osdep_popen_vecCommand(cmd);
  if (fp == nullptr) {
    tsuite_addTestFail(tc, kType, failure, noStart);
    return;
  }
  // Read to the end before osdep_pclose waits for the status; a child with more output than the
  // pipe holds could otherwise block and never finish.
  const char *output = fpString(fp, 0);
  if (spec->check) spec->check(tc, base, output);
  if (osdep_pclose(fp) != 0) tsuite_addTestFail(tc, kType, failure, output);
}

static const char *familyName(int family) { return family == BUILD_NYX ? "NYX" : "NYX18"; }

// Has to come last in a case function, because the output check reads the device from tc->data
// through specDevice. With the pointer set to null, a later specDevice returns an empty text
// instead of reading freed memory.
static void endCase(TestCase *tc) {
  free(tc->data);
  tc->data = nullptr;
}

/* ------------------------------------------------------------ test functions */

static int devicesupport(TestCase *tc) {
  Vector *list = getDeviceList(DEVICES_ALL);
  if (list == nullptr)
    tsuite_addTestFail(tc, kType, "failed device list", "Could not process deviceSupport.xml");
  else if (vec_size(list) == 0)
    tsuite_addTestFail(tc, kType, "failed device list", "Could not find any supported devices");
  if (list) vec_destroy(list);
  return 0;
}

// Records the failure itself, which is why the callers add none of their own when dir is null.
static const char *newDir(TestCase *tc) {
  char *dir = osdep_tempDir();
  if (dir == nullptr) {
    tsuite_addTestFail(tc, kType, "failed to create a temporary directory", "");
    return nullptr;
  }
  const char *d = stringcache_add(dir);
  free(dir);
  return d;
}

static const char *stemOf(const char *path, int withDot) {
  char *s = withDot ? osdep_stemWithDot(path) : osdep_stem(path);
  const char *r = stringcache_add(s);
  free(s);
  return r;
}

// Each of the three lookups is tried only if the one before gave a result, so the branches below
// can name the first thing that was missing.
static int ANYNYXassemble(TestCase *tc) {
  const BuildTestSpec *spec = (const BuildTestSpec *)tc->data;
  const char *nyxas = getDriverPath(DRIVER_NYXAS);
  const char *dir = nyxas ? newDir(tc) : nullptr;
  const char *source = dir ? testSource(1, dir) : nullptr;
  if (nyxas == nullptr) {
    tsuite_addTestFail(tc, kType, stringcache_printf("%s assemble", familyName(spec->family)),
                       "Could not find nyx-as driver");
  } else if (source == nullptr) {
    if (dir) tsuite_addTestFail(tc, kType, "failed to write the test file", dir);
  } else {
    const char *base = stringcache_join(dir, stemOf(source, 1));
    Vector *cmd = vecCommand(nyxas, "-v", "-v", stringcache_printf("-mcpu=%s", spec->device), nullptr);
    vec_pop(cmd);
    if (spec->family != BUILD_NYX) vec_add(cmd, "-mrom=default,0-100");
    vec_add(cmd, stringcache_printf("-o%s", base));
    vec_add(cmd, source);
    addExtra(cmd, spec);
    vec_add(cmd, nullptr);
    recordDetail(tc, cmd, source);
    runCase(tc, spec, cmd, base, stringcache_printf("failed to assemble for %s", spec->device),
            "could not execute assembler");
  }
  endCase(tc);
  return 0;
}

// Serves the plain compile of each listed device, which has neither extra options nor a check, as
// well as the macro and library cases, which have both. An unset language counts as C99 in the
// option and in the failure text alike. base tells the check where the output went.
static int ANYNYXcompile(TestCase *tc) {
  const BuildTestSpec *spec = (const BuildTestSpec *)tc->data;
  const char *cc = getDriverPath(DRIVER_ORVIKCC);
  const char *dir = cc ? newDir(tc) : nullptr;
  const char *source = dir ? testSource(0, dir) : nullptr;
  const char *lang = spec->language == BUILD_LANG_C90 ? "C90" : "C99";
  if (cc == nullptr) {
    tsuite_addTestFail(tc, kType, stringcache_printf("%s compile", familyName(spec->family)),
                       "Could not find orvik-cc driver");
  } else if (source == nullptr) {
    if (dir) tsuite_addTestFail(tc, kType, "failed to write the test file", dir);
  } else {
    const char *base = stringcache_join(dir, stemOf(source, 0));
    Vector *cmd = vecCommand(cc, "-v", "-v", spec->language == BUILD_LANG_C90 ? "-std=c90" : "-std=c99",
                             stringcache_printf("-mcpu=%s", spec->device), nullptr);
    vec_pop(cmd);
    if (spec->family != BUILD_NYX) vec_add(cmd, "-mrom=default,0-100");
    vec_add(cmd, stringcache_printf("-o%s", base));
    vec_add(cmd, source);
    addExtra(cmd, spec);
    vec_add(cmd, nullptr);
    recordDetail(tc, cmd, source);
    runCase(tc, spec, cmd, base, stringcache_printf("failed %s compile for %s", lang, spec->device),
            "could not execute compiler");
  }
  endCase(tc);
  return 0;
}

/* A name for a new file inside dir, free when returned: dir is this
** process's own, so nothing else can take it meanwhile. */
static const char *freshName(const char *dir, const char *suffix) {
  // The file is made only to obtain a unique name and is then removed, so the tool that receives
  // the name creates the file itself.
  char *name = nullptr;
  int fd = osdep_tempOpen(dir, suffix, &name);
  if (fd < 0) return nullptr;
  close(fd);
  osdep_tempRemove(name);
  const char *r = stringcache_add(name);
  free(name);
  return r;
}

static int TAMBcompile(TestCase *tc) {
  const BuildTestSpec *spec = (const BuildTestSpec *)tc->data;
  const char *cc = getDriverPath(DRIVER_ORVIKCC);
  const char *dir = cc ? newDir(tc) : nullptr;
  const char *source = dir ? testSource(0, dir) : nullptr;
  // Made only when there is a source, so a null base covers a missing directory, source or output
  // name in the one test below.
  const char *base = source ? freshName(dir, nullptr) : nullptr;
  if (cc == nullptr) {
    tsuite_addTestFail(tc, kType, "TAMB compile", "Could not find orvik-cc driver");
  } else if (base == nullptr) {
    if (dir) tsuite_addTestFail(tc, kType, "failed to write the test file", dir);
  } else {
    Vector *cmd = vecCommand(cc, "-v", stringcache_printf("-mcpu=%s", spec->device), source,
                             stringcache_printf("-o%s", base), nullptr);
    vec_pop(cmd);
    addExtra(cmd, spec);
    vec_add(cmd, nullptr);
    recordDetail(tc, cmd, source);
    runCase(tc, spec, cmd, base, stringcache_printf("failed to compile for %s", spec->device),
            "could not execute compiler");
  }
  endCase(tc);
  return 0;
}

/* ------------------------------------------------------------ output checks */

static const char *specDevice(const TestCase *tc) {
  const BuildTestSpec *spec = (const BuildTestSpec *)tc->data;
  return spec && spec->device ? spec->device : "";
}

void check_preq(TestCase *tc, const char *outputBase, const char *output) {
  const char *device = specDevice(tc);
  if (output == nullptr) {
    tsuite_addTestFail(tc, kType, stringcache_printf("failed preprocess test for %s", device),
                       "no compiler output found");
    return;
  }
  const char *text = output;
  if (outputBase != nullptr) {
    // The macro lines may have gone to an output file while the search list went to the captured
    // output, so whichever of these files exist are appended and all the searches run over one
    // text.
    const char *more[] = {outputBase, stringcache_concat(outputBase, ".i")};
    for (const char *m : more) {
      const char *t = osdep_fileExists(m) ? fileString(m, 0) : nullptr;
      if (t) text = stringcache_concat(text, t);
    }
  }
  const char *macros = stringcache_printf("failed predefined macros for %s", device);
  if (strstr(text, "#define __ORVIK__") == nullptr)
    tsuite_addTestFail(tc, kType, macros, stringcache_concat("__ORVIK__ not defined\n", text));
  if (strstr(text, "#define __ZEL") == nullptr)
    tsuite_addTestFail(tc, kType, macros, stringcache_concat("__ZEL not defined\n", text));
  const char *search = stringcache_printf("failed include search path for %s", device);
  const char *p = strstr(text, "#include <...> search starts here:");
  if (p == nullptr) {
    tsuite_addTestFail(tc, kType, search, stringcache_concat("no include search path found\n", text));
    return;
  }
  // p starts on the heading. Each turn leaves the current line, skips line ends and leading blanks
  // and takes the next line: " /a/include" gives n = 10 and is checked as a path, then "End of
  // search list." ends the loop. Blank lines vanish in the skip, and a text without the closing
  // line stops at its end. A missing path is recorded and the walk goes on.
  for (;;) {
    p += strcspn(p, "\r\n");
    p += strspn(p, " \t\n\v\f\r");
    if (*p == '\0') break;
    size_t n = strcspn(p, "\r\n");
    const char *line = stringcache_prefix(p, (uint32_t)n);
    if (strstr(line, "End of search list") != nullptr) break;
    if (!osdep_fileExists(line))
      tsuite_addTestFail(tc, kType, search, stringcache_printf("include search path does not exists: %s", line));
  }
}

/* The round trip, run inside the intermediate file's directory: the module
** goes in under its own name, since the librarian refuses to extract a
** module recorded with a directory (it could write anywhere). */
static void libRoundTrip(TestCase *tc, const char *device, const char *ar, const char *lib, const char *parn,
                         const char *orig) {
  const char *creation = stringcache_printf("failed library creation for %s", device);
  const char *module = osdep_basename(parn);
  Vector *cmd = vecCommand(ar, "-r", lib, module, nullptr);
  tsuite_addTestDetail(tc, stringcache_printf("\ncommand line: %s\n", vecString(cmd)));
  FILE *fp = osdep_popen_vecCommand(cmd);
  if (fp == nullptr) {
    tsuite_addTestFail(tc, kType, stringcache_printf("failed to create library for %s", device),
                       "could not execute librarian");
    return;
  }
  const char *made = fpString(fp, 0);
  // osdep_pclose stands first so that the librarian has ended before its library is examined.
  if (osdep_pclose(fp) != 0 || fileid_is_library(lib) != 2) {
    tsuite_addTestFail(tc, kType, creation, made);
    return;
  }
  // The original is moved aside, not copied, so that a module file seen after the extraction must
  // have come out of the library. The second test makes sure its name is really free.
  if (rename(module, osdep_basename(orig)) != 0 || osdep_fileExists(module)) {
    tsuite_addTestFail(tc, kType, creation, made);
    return;
  }
  fp = osdep_popen_vecCommand(vecCommand(ar, "-x", lib, nullptr));
  if (fp == nullptr) {
    tsuite_addTestFail(tc, kType, stringcache_printf("failed to extract from library for %s", device),
                       "could not execute librarian");
    return;
  }
  fpString(fp, 0);
  int status = osdep_pclose(fp);
  // Contents are compared by their SHA-256 text. A null on either side is ruled out before strcmp,
  // which needs two strings.
  const char *now = osdep_fileExists(module) ? sha256_fileHexOrNull(module) : nullptr;
  const char *was = sha256_fileHexOrNull(osdep_basename(orig));
  if (status != 0 || now == nullptr || was == nullptr || strcmp(now, was) != 0) {
    tsuite_addTestFail(tc, kType, stringcache_printf("failed library extraction for %s", device), made);
    return;
  }
  // Reached only after a full round trip; a failed one leaves its files in the case's private
  // directory.
  unlink(module);
  unlink(osdep_basename(orig));
  unlink(lib);
}

void check_lib(TestCase *tc, const char *outputBase, const char *output) {
  (void)output;
  const char *device = specDevice(tc);
  const char *parn = stringcache_printf("%s.parn", outputBase);
  const char *creation = stringcache_printf("failed library creation for %s", device);
  /* A case that left nothing to put in a library tested nothing: it fails. */
  if (!osdep_fileExists(parn)) {
    tsuite_addTestFail(tc, kType, creation, stringcache_printf("no intermediate file \"%s\"", parn));
    return;
  }
  const char *bin = zelinstdir(ZELINSTDIR_BIN);
  const char *ar =
      bin ? stringcache_join(bin, (osdep_hostFlags() & OSDEP_HOST_BACKSLASH) ? "orvik-ar.exe" : "orvik-ar") : nullptr;
  if (ar == nullptr || !osdep_fileExists(ar)) {
    tsuite_addTestFail(tc, kType, stringcache_printf("%s library test", device), "Could not find orvik-ar");
    return;
  }
  const char *dir = stringcache_dirname(parn);
  const char *lib = freshName(dir, ".a");
  char *home = osdep_getcwd();
  // chdir stands last in the test, so the process moves only once the library name and the way
  // back are known.
  if (lib == nullptr || home == nullptr || chdir(dir) != 0) {
    free(home);
    tsuite_addTestFail(tc, kType, creation, stringcache_printf("could not make a library in \"%s\"", dir));
    return;
  }
  libRoundTrip(tc, device, ar, lib, parn, stringcache_printf("%s_orig.parn", outputBase));
  // The working directory belongs to the whole process, and selftest writes its reports under
  // relative names after the run. Every early return of libRoundTrip comes back through here.
  if (chdir(home) != 0)
    tsuite_addTestFail(tc, kType, stringcache_printf("failed library extraction for %s", device),
                       stringcache_printf("could not return to \"%s\"", home));
  free(home);
}

/* ------------------------------------------------------------ test lists */

static TestCase *newCase(const char *name, TestFunction fn, int family, const char *device, int language,
                         const char *const *extra, BuildOutputCheck check) {
  // Each case needs a specification of its own, since its function frees it at the end. The
  // device, extra and check pointers are stored as given, so what they point to must last until
  // the suite has run.
  BuildTestSpec *spec = (BuildTestSpec *)mem_alloc(sizeof(BuildTestSpec));
  memset(spec, 0, sizeof *spec);
  spec->family = family;
  spec->device = device;
  spec->language = language;
  spec->commandMode = extra ? 2 : 0;
  spec->extra = extra;
  spec->check = check;
  return tsuite_newtest("build", name, fn, spec);
}

Vector *stBuildDeviceSupport_tests(void) {
  Vector *v = vec_new();
  vec_add(v, tsuite_newtest("build", "deviceSupport.xml file exists and can be read", devicesupport, nullptr));
  return v;
}

/* One case per listed device of the families in mask that skipChip keeps. */
static Vector *perDevice(int families, const char *nameFormat, TestFunction fn, int language) {
  Vector *v = vec_new();
  Vector *list = getDeviceList(DEVICES_ALL);
  for (uint32_t i = 0; i < vec_size(list); i++) {
    const char *device = (const char *)vec_elementAt(list, i);
    int family = option_DeviceType(device);
    // A device is kept when its family shares a bit with the mask: BUILD_NYX | BUILD_NYX18 is 2 |
    // 4 = 6, so a TAMB device, 8, gives 6 & 8 = 0 and is left out.
    if ((family & families) == 0 || skipChip(device)) continue;
    // The device's own family goes into the case, not the mask, because the case functions compare
    // it with BUILD_NYX to choose options.
    vec_add(v, newCase(stringcache_printf(nameFormat, device), fn, family, device, language, nullptr, nullptr));
  }
  if (list) vec_destroy(list);
  return v;
}

Vector *stBuildAssemble_tests(void) {
  return perDevice(BUILD_NYX | BUILD_NYX18, "assemble for device %s", ANYNYXassemble, BUILD_LANG_UNSET);
}
Vector *stBuildC90_tests(void) {
  return perDevice(BUILD_NYX | BUILD_NYX18, "C90 compile for device %s", ANYNYXcompile, BUILD_LANG_C90);
}
Vector *stBuildC99_tests(void) {
  return perDevice(BUILD_NYX | BUILD_NYX18, "C99 compile for device %s", ANYNYXcompile, BUILD_LANG_C99);
}
Vector *stBuildTAMB_tests(void) { return perDevice(BUILD_TAMB, "compile for device %s", TAMBcompile, BUILD_LANG_UNSET); }

static const char *firstTambDevice(void) {
  Vector *list = getDeviceList(DEVICES_TAMB);
  const char *device = vec_size(list) > 0 ? (const char *)vec_elementAt(list, 0) : nullptr;
  if (list) vec_destroy(list);
  return device;
}

Vector *stBuildPREQ_tests(void) {
  struct Row {
    const char *name;
    const char *device;
    int language;
  };
  const Row rows[] = {
      {"Check macros & search paths for %s", kNyxFixed[0], BUILD_LANG_UNSET},
      {"Check macros & search paths for %s", kNyxFixed[1], BUILD_LANG_UNSET},
      {"Check macros & C99 search paths for %s", kNyxFixed[2], BUILD_LANG_C99},
      {"Check macros & C90 search paths for %s", kNyxFixed[2], BUILD_LANG_C90},
      {"Check macros & C99 search paths for %s", kNyx18Fixed, BUILD_LANG_C99},
      {"Check macros & C90 search paths for %s", kNyx18Fixed, BUILD_LANG_C90},
  };
  Vector *v = vec_new();
  for (const Row &r : rows)
    vec_add(v, newCase(stringcache_printf(r.name, r.device), ANYNYXcompile, BUILD_NYX, r.device, r.language,
                       kPreqExtra, check_preq));
  const char *tamb = firstTambDevice();
  // Without a TAMB device the list simply holds the six rows above.
  if (tamb != nullptr)
    vec_add(v, newCase(stringcache_printf("Check macros & search paths for %s", tamb), TAMBcompile, BUILD_TAMB, tamb,
                       BUILD_LANG_UNSET, kPreqExtra, check_preq));
  return v;
}

Vector *stBuildLib_tests(void) {
  const char *devices[] = {kNyxFixed[0], kNyxFixed[1], kNyxFixed[2], kNyx18Fixed};
  Vector *v = vec_new();
  for (const char *d : devices)
    vec_add(v, newCase(stringcache_printf("Ensure objects can be added to/removed from libraries for %s", d),
                       ANYNYXcompile, BUILD_NYX, d, BUILD_LANG_UNSET, kLibExtra, check_lib));
  return v;
}

// The device support case comes first, then the other lists in the order of the option table.
// "build" uses this function while "all" and "default" take the member rows one by one, so a new
// build test list has to be added both here and to that table.
Vector *stBuild_tests(void) {
  Vector *v = stBuildDeviceSupport_tests();
  Vector *(*const lists[])(void) = {stBuildAssemble_tests, stBuildC90_tests, stBuildC99_tests,
                                    stBuildPREQ_tests,     stBuildLib_tests, stBuildTAMB_tests};
  for (auto list : lists) {
    Vector *p = list();
    vec_addAll(v, p);
    // Only the list goes; its cases live on in v.
    vec_destroy(p);
  }
  return v;
}
