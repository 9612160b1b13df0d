// Runs a subcommand as main runs it, its standard output and error caught, for the tests of
// the command line.
#pragma once

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"

namespace talvo::clitest {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `talvo ARGS...` as main would, with stdout and stderr caught. commands: the table to
// run from; the first entry of the name runs, so a test's own stands before the table's.
inline Outcome Cli(std::vector<std::string> args,
                   std::vector<CommandEntry> commands = CommandTable()) {
  Outcome o;
  for (CommandEntry& e : commands) {
    if (args.empty() || args[0] != e.name) continue;
    CLI::App app;
    CLI::App* sub = app.add_subcommand(e.name, e.help);
    e.options(*sub);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      app.parse(reversed);
      o.status = e.run(*sub);
    } catch (const CLI::ParseError& error) {
      o.status = app.exit(error);
    }
    std::fflush(stdout);
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    break;
  }
  return o;
}

// $TALVO_HOME set for the commands while it lives, then as it was.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    if (const char* old = std::getenv("TALVO_HOME")) old_ = old;
    ::setenv("TALVO_HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old_)
      ::setenv("TALVO_HOME", old_->c_str(), 1);
    else
      ::unsetenv("TALVO_HOME");
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace talvo::clitest
