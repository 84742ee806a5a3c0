#pragma once
// Starting a program: the one place in the product that does it. A child is
// started directly (vfork and exec, never a shell), with exactly the
// descriptors it is given for 0, 1 and 2 and no other descriptor of ours, an
// empty signal mask and default signal handling, except that the signals a
// terminal or a shell sends a job (SIGHUP, SIGINT, SIGQUIT, SIGTERM) stay
// ignored when they are ignored here: a command started with nohup or in the
// background of a script passes that on, as exec would. It is held by a
// pidfd, so a signal never reaches a process that merely reuses its number
// once it has been reaped.
//
// A ChildProcess that is destroyed while its program still runs kills and
// reaps it: no child outlives its owner by accident. detach() hands a child
// that is meant to outlive the call to a reaper instead.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Core/Error.hpp"
#include "Platform/Files/FileDescriptor.hpp"

namespace orvane::platform {

// The program could not be started; code() is the errno of the failure
// (ENOENT for a missing program, EACCES for one that may not be executed).
class ProcessLaunchError : public Error {
 public:
  ProcessLaunchError(int code, std::string executable);
  int code() const noexcept { return code_; }
  const std::string& executable() const noexcept { return executable_; }

 private:
  int code_;
  std::string executable_;
};

// Where one of the child's standard streams goes.
struct StandardStream {
  enum class Kind { null, inherit, pipe, file, standardOutput };
  Kind kind = Kind::null;
  std::string path;  // for `file`

  static StandardStream null() { return {Kind::null}; }        // /dev/null
  static StandardStream inherit() { return {Kind::inherit}; }  // the caller's own
  static StandardStream pipe() { return {Kind::pipe}; }        // a pipe to the caller
  // A file created (or truncated) owner-only; for output streams.
  static StandardStream file(std::string path) { return {Kind::file, std::move(path)}; }
  // Standard error joined to wherever standard output goes.
  static StandardStream standardOutput() { return {Kind::standardOutput}; }
};

struct ProcessLaunch {
  // A path; or, with `searchPath`, a bare name looked up in $PATH.
  std::string executable;
  // The arguments after argument 0, passed as they are.
  std::vector<std::string> arguments;
  // Argument 0; the executable when absent.
  std::optional<std::string> argument0;
  bool searchPath = false;
  // The working folder; the caller's when absent.
  std::optional<std::string> currentDirectory;
  // A folder held open to start in, in place of `currentDirectory`: the
  // program starts in that very folder even when another user renamed its
  // path meanwhile. Must stay open until spawn() returns.
  int currentDirectoryDescriptor = -1;
  // "NAME=value" entries; the caller's environment when absent.
  std::optional<std::vector<std::string>> environment;
  StandardStream standardInput = StandardStream::null();
  StandardStream standardOutput = StandardStream::null();
  StandardStream standardError = StandardStream::null();
  // Its own process group (so that killGroup reaches its helpers too), or its
  // own session (so that it outlives a closed terminal).
  bool newProcessGroup = false;
  bool newSession = false;
  // The program is killed (SIGKILL) by the system when the thread that
  // started it ends, even when this whole process is killed outright: it
  // never runs on unwatched, writing where nobody checks it any more. For a
  // program the caller waits for on the same thread.
  bool endsWithCaller = false;
};

// How a process ended.
struct ProcessExit {
  bool signalled = false;
  int code = 0;  // the exit code, or the number of the signal that ended it
  long peakMemoryKilobytes = 0;  // the largest resident set it had

  // The exit code, or the signal number for a process ended by a signal.
  int terminationStatus() const { return code; }
  bool succeeded() const { return !signalled && code == 0; }
};

class ChildProcess {
 public:
  // Throws ProcessLaunchError when the program cannot be started, and
  // FileError-free system failures (out of descriptors) as ProcessLaunchError too.
  static ChildProcess spawn(const ProcessLaunch& launch);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const noexcept { return pid_; }
  // Readable once the process has ended; for poll().
  int pidfd() const noexcept { return pidfd_.get(); }
  // Our ends of the pipes that were asked for (invalid otherwise); the caller
  // may close or take them.
  FileDescriptor& standardInput() noexcept { return input_; }
  FileDescriptor& standardOutput() noexcept { return output_; }
  FileDescriptor& standardError() noexcept { return error_; }

  // Sends `signal`; false once the process has been reaped or it is gone.
  bool signal(int signal) const;
  // Sends `signal` to the process group of a child started with
  // newProcessGroup, while its leader has not been reaped.
  bool signalGroup(int signal) const;

  // The exit once the process has ended, without waiting; absent while it runs.
  std::optional<ProcessExit> poll();
  // Waits for the process to end.
  ProcessExit wait();
  // Waits at most `timeout`; absent when it still runs.
  std::optional<ProcessExit> waitFor(std::chrono::milliseconds timeout);
  bool hasExited() const noexcept { return exit_.has_value(); }

  // Leaves the process running and reaps it in the background when it ends.
  void detach();

 private:
  ChildProcess(pid_t pid, FileDescriptor pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
  std::optional<ProcessExit> reap(bool block);

  pid_t pid_ = -1;
  FileDescriptor pidfd_;
  FileDescriptor input_, output_, error_;
  std::optional<ProcessExit> exit_;
};

}  // namespace orvane::platform
