// htopt: the classic driver's table run over its option words.
#include "htopt.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "osdep.h"
#include "stringcache.h"
#include "vector.h"

/* The options file is read up to this many bytes. */
#define HTOPT_FILE_MAX 16383

static struct HtoptState {
  OptionHelpHook helpHook;
} gHtopt;

void htopt_reset(void) { memset(&gHtopt, 0, sizeof gHtopt); }

void htopt_setHelpHook(OptionHelpHook hook) { gHtopt.helpHook = hook; }

/* Words from element 1 on of the argument reader's array, appended to v.
** The reader gives an empty word for each further blank between words;
** those are no words of the option text. */
static void addReaderWords(Vector *v, int count, char **words) {
  for (int i = 1; i < count; i++)
    if (words[i][0]) vec_add(v, stringcache_add(words[i]));
}

/* The argument reader reads standard input only, so the text is put in a
** private temporary file that stands in for descriptor 0 while it reads. */
Vector *htopt_splitText(const char *text) {
  Vector *v = vec_new();
  char *name = nullptr;
  int fd = osdep_tempOpen(nullptr, nullptr, &name);
  if (fd < 0) return v;
  size_t len = strlen(text), done = 0;
  while (done < len) {
    ssize_t n = write(fd, text + done, len - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  lseek(fd, 0, SEEK_SET);
  int saved = fcntl(0, F_DUPFD_CLOEXEC, 3);
  dup2(fd, 0);
  close(fd);
  clearerr(stdin);
  char **words = nullptr;
  int count = osdep_readWords(0, "", &words);
  addReaderWords(v, count, words);
  if (saved >= 0) {
    dup2(saved, 0);
    close(saved);
  } else {
    close(0);
  }
  clearerr(stdin);
  osdep_tempRemove(name);
  free(name);
  return v;
}

/* The .<prefix>_OPTIONS file is trusted only when it is a regular file of
** our own that nobody else may change: it can inject any option (an output
** path, a device directory) into every build run in that directory. */
static void addOptionsFile(Vector *words, const char *prefix) {
  const char *name = stringcache_printf(".%s_OPTIONS", prefix);
  int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) alert_msg(915, name);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) {
    close(fd);
    alert_msg(915, name);
    return;
  }
  char *buf = (char *)malloc(HTOPT_FILE_MAX + 1);
  size_t got = 0;
  while (got < HTOPT_FILE_MAX) {
    ssize_t n = read(fd, buf + got, HTOPT_FILE_MAX - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(fd);
  buf[got] = '\0';
  if (got > 0) {
    for (size_t i = 0; i < got; i++)
      if (buf[i] == '\n' || buf[i] == '\r' || buf[i] == '\0') buf[i] = ' ';
    Vector *v = htopt_splitText(buf);
    vec_addAll(words, v);
    vec_destroy(v);
  }
  free(buf);
}

static void addCommandLine(Vector *words, int argc, char **argv, const char *prefix) {
  char **read = nullptr;
  int count;
  if (prefix && argc == 1) {
    count = osdep_readWords(0, prefix, &read);
    addReaderWords(words, count, read);
    return;
  }
  if (prefix) {
    for (int i = 1; i < argc; i++) {
      if (argv[i][0] != '@') continue;
      if (argv[i][1] == '\0') alert_fatal(931);
      if (freopen(argv[i] + 1, "r", stdin) == nullptr) alert_fatal(141, "command", argv[i] + 1);
      count = osdep_readWords(0, prefix, &read);
      addReaderWords(words, count, read);
      return;
    }
  }
  for (int i = 1; i < argc; i++) vec_add(words, stringcache_add(argv[i]));
}

static const char *baseOf(const char *p) {
  const char *s = strrchr(p, '/');
  return s ? s + 1 : p;
}

/* The extension without its dot, "" when none. */
static const char *extOf(const char *p) {
  const char *b = baseOf(p), *d = strrchr(b, '.');
  return d ? d + 1 : "";
}

int htopt_inputsConflict(const char *a, const char *b) {
  const char *ea = extOf(a), *eb = extOf(b);
  if (strcasecmp(ea, "xml") == 0 || strcasecmp(eb, "xml") == 0) return 0;
  const char *ba = baseOf(a), *bb = baseOf(b);
  size_t sa = strlen(ba) - strlen(ea), sb = strlen(bb) - strlen(eb);
  if (sa != sb || strncmp(ba, bb, sa) != 0) return 0;
  int ca = strcasecmp(ea, "c") == 0, cb = strcasecmp(eb, "c") == 0;
  if (ca && cb) return 1;
  if ((ca && bb == b) || (cb && ba == a)) return 1;
  if (strcasecmp(ea, "parn") == 0 && strcasecmp(eb, "parn") == 0) {
    size_t da = (size_t)(ba - a), db = (size_t)(bb - b);
    return da == db && strncmp(a, b, da) == 0;
  }
  return 0;
}

/* Argument of word for a named row, or (const char *)-1 when it does not match. */
static const char *const NO_MATCH = (const char *)-1;
static const char *matchWord(const OptionRecord *row, const char *word) {
  size_t n = strlen(row->o_name);
  if (word[0] != '-') return NO_MATCH;
  if (word[1] == '-') {
    if (n < 2) return NO_MATCH;
    const char *text = word + 2, *eq = strchr(text, '=');
    size_t len = eq ? (size_t)(eq - text) : strlen(text);
    if (len != n || strncasecmp(text, row->o_name, n) != 0) return NO_MATCH;
    return eq && eq[1] ? eq + 1 : nullptr;
  }
  if (n != 1 || word[1] == '\0' || tolower((unsigned char)word[1]) != tolower((unsigned char)row->o_name[0]))
    return NO_MATCH;
  return word[2] ? word + 2 : nullptr;
}

int process_option_table(OptionRecord *table, int argc, char **argv, OptionFileCallback file_callback,
                         const char *prefix) {
  Vector *words = vec_new();
  if (prefix) {
    const char *env = getenv(stringcache_printf("%s_OPTIONS", prefix));
    if (env) {
      Vector *v = htopt_splitText(env);
      vec_addAll(words, v);
      vec_destroy(v);
    }
    addOptionsFile(words, prefix);
  }
  addCommandLine(words, argc, argv, prefix);

  /* Input files leave the option list, each checked against the earlier
  ** ones.  Only files of one stem can conflict, so each is compared with the
  ** earlier files of its stem alone, in their order. */
  Vector *files = vec_new();
  std::unordered_map<std::string, std::vector<const char *>> byStem;
  std::vector<const char *> options;
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    if (w[0] == '-') {
      options.push_back(w);
      continue;
    }
    const char *base = baseOf(w);
    std::vector<const char *> &same = byStem[std::string(base, strlen(base) - strlen(extOf(w)))];
    for (const char *earlier : same)
      if (htopt_inputsConflict(w, earlier)) alert_fatal(1296, w, earlier);
    same.push_back(w);
    vec_add(files, w);
  }
  vec_removeAll(words);
  for (const char *o : options) vec_add(words, o);

  const char *first = (const char *)vec_elementAt(words, 0);
  if (first && first[0] == '-') {
    const char *eq = strchr(first, '=');
    if (eq && strcasecmp(eq + 1, "help") == 0) {
      if (gHtopt.helpHook) gHtopt.helpHook(nullptr, stringcache_prefix(first, (uint32_t)(eq - first)));
      vec_destroy(words);
      vec_destroy(files);
      return 1;
    }
  }

  /* Highest unsigned priority first; equal priorities keep the table's order. */
  std::vector<OptionRecord *> rows;
  for (uint32_t i = 0; table[i].o_priority != 0; i++) rows.push_back(&table[i]);
  std::stable_sort(rows.begin(), rows.end(), [](const OptionRecord *a, const OptionRecord *b) {
    return (uint64_t)a->o_priority > (uint64_t)b->o_priority;
  });

  int stopped = 0;
  for (OptionRecord *row : rows) {
    if (row->o_name == nullptr) {
      if (option_process(row, nullptr)) stopped = 1;
    } else {
      for (uint32_t i = 0; i < vec_size(words) && !stopped;) {
        const char *w = (const char *)vec_elementAt(words, i);
        if (strcmp(w, "-") == 0 || strcmp(w, "--") == 0) {
          vec_removeAt(words, i);
          continue;
        }
        const char *arg = matchWord(row, w);
        if (arg == NO_MATCH) {
          i++;
          continue;
        }
        vec_removeAt(words, i);
        if (option_process(row, arg)) stopped = 1;
      }
    }
    if (stopped) break;
  }
  if (!stopped) {
    for (uint32_t i = 0; i < vec_size(words); i++) alert_msg(168, (const char *)vec_elementAt(words, i));
    for (uint32_t i = 0; file_callback && i < vec_size(files); i++) file_callback((const char *)vec_elementAt(files, i));
  }
  vec_destroy(words);
  vec_destroy(files);
  return stopped;
}
