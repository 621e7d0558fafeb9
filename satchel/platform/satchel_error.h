// The exit codes of the satchel commands and the one error type that carries them up to main.
#ifndef SATCHEL_SATCHEL_ERROR_H
#define SATCHEL_SATCHEL_ERROR_H

#include <stdexcept>
#include <string>

enum ExitCode {
  kExitOk = 0,
  kExitIoError = 1,         // a file could not be read or written
  kExitBadInput = 2,        // an option, a value or an input file was refused
  kExitNotAPackage = 3,     // nothing follows the PE image, or the block signature does not match
  kExitDamagedPackage = 4,  // the appended data is a package, but cut short or inconsistent
  kExitPackerFault = 5,     // satchel's own check found a package it made that installs wrong
};

class SatchelError : public std::runtime_error {
 public:
  SatchelError(ExitCode code, const std::string &message)
      : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

#endif
