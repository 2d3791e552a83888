/*
** PAException: the failures of tamb-pa.  Every failure of the optimizer is
** thrown as a pa::PAException carrying its text and the place that raised it
** (source path as compiled, line, function name); the driver prints it once,
** as report() forms it: the program, the function and the text.  The source
** path and line are for a debugger only and never reach a message.
** pa::ElfErrorExn adds the libelf error number taken (and cleared) when a
** libelf call failed.  This module owns no state.
*/
#ifndef PA_PAEXCEPTION_H
#define PA_PAEXCEPTION_H

#include <stdexcept>
#include <string>

namespace pa {

class PAException : public std::runtime_error {
 public:
  PAException(const std::string &msg, const char *file, int line, const char *function)
      : std::runtime_error(msg), file_(file), line_(line), function_(function) {}
  const std::string &file() const { return file_; }
  int line() const { return line_; }
  const std::string &function() const { return function_; }
  /* The line the driver prints: "tamb-pa: FUNCTION: TEXT". */
  virtual std::string report() const;

 private:
  std::string file_;
  int line_;
  std::string function_;
};

class ElfErrorExn : public PAException {
 public:
  /* Takes elf_errno() itself, which also clears libelf's error state. */
  ElfErrorExn(const std::string &msg, const char *file, int line, const char *function);
  int elfErrno() const { return elfErrno_; }
  /* As PAException's, followed by " (" and libelf's text of the error ")". */
  std::string report() const override;

 private:
  int elfErrno_;
};

}  // namespace pa

/* PA_THROW(text): raise from the current function; PA_THROW_IN(fn, text)
** names the function explicitly where the reported name is not the C++ one. */
#define PA_THROW(msg) throw ::pa::PAException((msg), __FILE__, __LINE__, __func__)
#define PA_THROW_IN(fn, msg) throw ::pa::PAException((msg), __FILE__, __LINE__, (fn))
#define PA_ELF_THROW(fn, op) throw ::pa::ElfErrorExn((op), __FILE__, __LINE__, (fn))

#endif
