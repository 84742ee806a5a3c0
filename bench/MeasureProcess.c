// Runs one program and reports what it cost, for bench/compare_processes.py:
//
//   MeasureProcess [--no-large-pages] -- PROGRAM [ARGUMENTS...]
//
// prints one line "WALL_US CPU_US PEAK_KB MINOR_FAULTS STATUS": the wall
// time from just before the program is started to just after it ended, its
// user and system time, its peak resident memory, its minor page faults and
// its exit status (128 + N after signal N). The program's standard output
// and error go to /dev/null; its standard input is ours.
//
// The program is started from this small process, not from the script: a
// program's peak memory counts that of the process it was started from, and
// the script's own is larger than some of the programs it measures.
// --no-large-pages opts the program out of transparent huge pages
// (PR_SET_THP_DISABLE, inherited across exec), as a system that keeps them
// off would.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long microseconds(struct timespec t) { return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000; }

int main(int argc, char** argv) {
  int first = 1;
  int noLargePages = 0;
  for (; first < argc && strcmp(argv[first], "--") != 0; ++first) {
    if (strcmp(argv[first], "--no-large-pages") == 0) {
      noLargePages = 1;
    } else {
      fprintf(stderr, "usage: MeasureProcess [--no-large-pages] -- PROGRAM [ARGUMENTS...]\n");
      return 2;
    }
  }
  if (first + 1 >= argc) {
    fprintf(stderr, "usage: MeasureProcess [--no-large-pages] -- PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  if (noLargePages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
    perror("MeasureProcess: PR_SET_THP_DISABLE");
    return 1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  struct timespec start, end;
  pid_t pid;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const int failed = posix_spawnp(&pid, argv[first + 1], &actions, NULL, argv + first + 1, environ);
  if (failed != 0) {
    fprintf(stderr, "MeasureProcess: cannot start %s: %s\n", argv[first + 1], strerror(failed));
    return 1;
  }
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("MeasureProcess: wait4");
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long cpu = microseconds((struct timespec){usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000}) +
                        microseconds((struct timespec){usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000});
  const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  printf("%lld %lld %ld %ld %d\n", microseconds(end) - microseconds(start), cpu, usage.ru_maxrss, usage.ru_minflt, code);
  return 0;
}
