// The credential store against a real Secret Service: a private D-Bus session
// (dbus-run-session with a bus that activates nothing) and a gnome-keyring
// daemon in it, unlocked with a test password given on standard input, then
// locked, restarted from its file on disk, stopped and killed, replaced under
// a process that lives on, shared by several processes at once, and left
// behind by its dying session bus. The test
// program runs itself again inside that session in several roles; a role is
// chosen by ORVANE_KEYRING_ROLE and runs before any test does.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Process/ChildProcess.hpp"
#include "Platform/System/Keychain.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/Programs.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "RemoteConnections/RemoteCredentialStore.hpp"

using orvane::testing::fileContents;

using namespace orvane;
using platform::Uuid;

namespace {

constexpr const char* roleVariable = "ORVANE_KEYRING_ROLE";
constexpr const char* service = "com.kelvara.orvane.tests.remote";
const Uuid kept = *Uuid::parse("5E1F0000-0000-4000-8000-000000000001");
const Uuid removed = *Uuid::parse("5E1F0000-0000-4000-8000-000000000002");
const Uuid neverSaved = *Uuid::parse("5E1F0000-0000-4000-8000-000000000003");
// Distinctive, so that a copy of it in any plain file can be found.
const RemoteCredential updatedCredential{"pa55-\xC3\xA9-updated-7f3a9c", "key-passphrase-41d2"};

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// ---- the roles, run in child processes --------------------------------

#define ROLE_CHECK(condition)                                               \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::cerr << "keyring role check failed: " #condition << std::endl; \
      return 1;                                                             \
    }                                                                       \
  } while (0)

// The status an operation fails with, or success.
template <class Operation>
platform::KeychainStatus failureOf(Operation operation) {
  try {
    operation();
    return platform::keychainStatus::success;
  } catch (const RemoteCredentialStore::StoreError& e) {
    std::cerr << e.what() << std::endl;
    return e.status();
  }
}

int firstProcess() {
  RemoteCredentialStore store(service);
  ROLE_CHECK(!store.load(neverSaved));
  store.remove(neverSaved);
  store.save({"first", std::nullopt}, kept);
  ROLE_CHECK(store.load(kept) == (RemoteCredential{"first", std::nullopt}));
  store.save(updatedCredential, kept);
  ROLE_CHECK(store.load(kept) == updatedCredential);
  store.save({"gone soon", "x"}, removed);
  ROLE_CHECK(store.load(removed));
  store.remove(removed);
  ROLE_CHECK(!store.load(removed));
  store.remove(removed);
  ROLE_CHECK(!RemoteCredentialStore("com.kelvara.orvane.tests.other").load(kept));
  // An absurd secret is refused as too large before anything is sent, while
  // the daemon runs and keeps the item as it was.
  try {
    store.save({std::string(64 * 1024 * 1024, 's'), std::nullopt}, kept);
    std::cerr << "a 64 MiB secret was saved" << std::endl;
    return 1;
  } catch (const RemoteCredentialStore::StoreError& e) {
    ROLE_CHECK(e.status() == platform::keychainStatus::dataTooLarge);
    ROLE_CHECK(std::string(e.what()).find("too large") != std::string::npos);
  }
  ROLE_CHECK(store.load(kept) == updatedCredential);
  // A service that is not text, or that a NUL would cut short to another
  // store's name, is refused at once, and the other store keeps its item.
  for (const std::string& odd : {std::string("com.kelvara.orvane.tests.\xFF"), std::string(service) + '\0' + "x"}) {
    RemoteCredentialStore oddStore(odd, platform::secretServiceKeychain(std::chrono::seconds(5)));
    ROLE_CHECK(failureOf([&] { oddStore.save({"s", std::nullopt}, kept); }) == platform::keychainStatus::invalidParameter);
    ROLE_CHECK(failureOf([&] { oddStore.load(kept); }) == platform::keychainStatus::invalidParameter);
    ROLE_CHECK(failureOf([&] { oddStore.remove(kept); }) == platform::keychainStatus::invalidParameter);
  }
  ROLE_CHECK(store.load(kept) == updatedCredential);
  return 0;
}

int secondProcess() {
  RemoteCredentialStore store(service);
  ROLE_CHECK(store.load(kept) == updatedCredential);
  ROLE_CHECK(!store.load(removed));
  return 0;
}

// Counts the operations that do not fail with a keychain error of `status`
// whose message holds `wording`.
struct KeychainFailures {
  platform::KeychainStatus status;
  std::string wording;
  int count = 0;

  template <class Operation>
  void expect(const char* what, Operation operation) {
    try {
      operation();
      ++count;
      std::cerr << what << " succeeded" << std::endl;
    } catch (const RemoteCredentialStore::StoreError& e) {
      const std::string message = e.what();
      if (e.kind() != RemoteCredentialStore::StoreError::Kind::keychain || e.status() != status ||
          message.find(wording) == std::string::npos) {
        ++count;
        std::cerr << what << ": unexpected error: " << message << std::endl;
      }
    }
  }
};

// No keyring answers on this bus (or there is no bus): every call fails
// with the not-available status and says so.
int unreachable() {
  RemoteCredentialStore store(service);
  KeychainFailures failures{platform::keychainStatus::notAvailable, "not available"};
  failures.expect("save", [&] { store.save({"s", std::nullopt}, kept); });
  failures.expect("load", [&] { store.load(kept); });
  failures.expect("remove", [&] { store.remove(kept); });
  return failures.count == 0 ? 0 : 1;
}

// The keyring is locked and no prompt can unlock it: the saved item can be
// neither read, replaced nor removed, and is never reported absent; an item
// that was never saved still is. So whether the daemon locked it while
// running or read it back locked from disk, where the item no longer carries
// the name of the schema it was saved under.
int locked() {
  RemoteCredentialStore store(service);
  KeychainFailures failures{platform::keychainStatus::interactionNotAllowed, "locked"};
  failures.expect("load", [&] { store.load(kept); });
  failures.expect("save", [&] { store.save({"s", std::nullopt}, kept); });
  failures.expect("remove", [&] { store.remove(kept); });
  ROLE_CHECK(!store.load(neverSaved));
  return failures.count == 0 ? 0 : 1;
}


// The daemon is killed while it waits for a person at the unlock prompt: the
// load fails at once as not available instead of waiting for ever, and the
// next call fails as quickly.
int dying() {
  using Clock = std::chrono::steady_clock;
  RemoteCredentialStore store(service);
  const std::string prompting = variable("ORVANE_PROMPTING_MARKER");
  const pid_t daemon = std::stoi(fileContents(variable("ORVANE_DAEMON_PID_FILE")));
  std::atomic<bool> killed = false;
  Clock::time_point killedAt;
  std::thread killer([&] {
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(prompting) && Clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    killedAt = Clock::now();
    killed = ::kill(daemon, SIGKILL) == 0;
  });
  const auto status = failureOf([&] { store.load(kept); });
  const auto failedAt = Clock::now();
  killer.join();
  ROLE_CHECK(killed);
  ROLE_CHECK(status == platform::keychainStatus::notAvailable);
  ROLE_CHECK(failedAt - killedAt < std::chrono::seconds(10));
  const auto before = Clock::now();
  ROLE_CHECK(failureOf([&] { store.remove(kept); }) == platform::keychainStatus::notAvailable);
  ROLE_CHECK(Clock::now() - before < std::chrono::seconds(10));
  return 0;
}

// The daemon is stopped: every call fails as not available by its deadline.
int hung() {
  using Clock = std::chrono::steady_clock;
  RemoteCredentialStore store(service, platform::secretServiceKeychain(std::chrono::seconds(2)));
  KeychainFailures failures{platform::keychainStatus::notAvailable, "not available"};
  const auto start = Clock::now();
  failures.expect("load", [&] { store.load(kept); });
  failures.expect("save", [&] { store.save({"s", std::nullopt}, kept); });
  failures.expect("remove", [&] { store.remove(kept); });
  ROLE_CHECK(Clock::now() - start < std::chrono::seconds(20));
  return failures.count == 0 ? 0 : 1;
}

// Waits (a minute at most) for the session script to create `path`.
bool awaitFile(const std::string& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One long-lived process while the keyring daemon is replaced by another:
// once the new one runs, the process reaches it as a new process would.
int restarted() {
  RemoteCredentialStore store(service);
  ROLE_CHECK(store.load(kept) == updatedCredential);
  std::ofstream(variable("ORVANE_ROLE_READY")) << "ready\n";
  ROLE_CHECK(awaitFile(variable("ORVANE_ROLE_GO")));
  ROLE_CHECK(store.load(kept) == updatedCredential);
  store.save({"after the restart", std::nullopt}, removed);
  ROLE_CHECK(store.load(removed) == (RemoteCredential{"after the restart", std::nullopt}));
  store.remove(removed);
  ROLE_CHECK(!store.load(removed));
  return 0;
}

// One of several processes that save, load and remove the same item at
// once in an unlocked keyring: each call succeeds or finds no item, and a
// save may only meet the item another one added meanwhile.
int contender() {
  RemoteCredentialStore store(service);
  const Uuid shared = *Uuid::parse("5E1F0000-0000-4000-8000-000000000004");
  const RemoteCredential credential{"contended", std::nullopt};
  int unexpected = 0;
  const auto check = [&](const char* what, auto operation) {
    const auto status = failureOf(operation);
    if (status == platform::keychainStatus::success || status == platform::keychainStatus::duplicateItem) return;
    ++unexpected;
    std::cerr << what << " failed with " << status << std::endl;
  };
  for (int round = 0; round < 10; ++round) {
    check("save", [&] { store.save(credential, shared); });
    std::optional<RemoteCredential> loaded;
    check("load", [&] { loaded = store.load(shared); });
    if (loaded && !(*loaded == credential)) {
      ++unexpected;
      std::cerr << "load gave other data" << std::endl;
    }
    check("remove", [&] { store.remove(shared); });
  }
  return unexpected == 0 ? 0 : 1;
}

// The session bus goes away during the process's first call, which waits
// for a stopped daemon: the call fails as not available, and the process
// lives on (GIO would end it with SIGTERM).
int busGone() {
  using Clock = std::chrono::steady_clock;
  RemoteCredentialStore store(service, platform::secretServiceKeychain(std::chrono::seconds(30)));
  const pid_t bus = std::stoi(variable("ORVANE_BUS_PID"));
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(bus, SIGKILL);
  });
  const auto start = Clock::now();
  const auto status = failureOf([&] { store.load(kept); });
  killer.join();
  ROLE_CHECK(status == platform::keychainStatus::notAvailable);
  ROLE_CHECK(Clock::now() - start < std::chrono::seconds(20));
  ROLE_CHECK(failureOf([&] { store.load(kept); }) == platform::keychainStatus::notAvailable);
  // Whatever GIO still had to say about the closed bus has been said.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return 0;
}

// Stands in for the desktop's prompter: takes every prompt and answers none,
// as a person who has not typed the password yet, writing the marker file
// when the first one comes.
void onPromptCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
  g_object_ref(invocation);  // never answered
  std::ofstream(variable("ORVANE_PROMPTING_MARKER")) << "prompting\n";
}

int prompter() {
  constexpr const char* interface = R"(<node><interface name="org.gnome.keyring.internal.Prompter">
    <method name="BeginPrompting"><arg type="o" direction="in"/></method>
    <method name="PerformPrompt"><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/></method>
    <method name="StopPrompting"><arg type="o" direction="in"/></method>
  </interface></node>)";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(interface, &error) : nullptr;
  static const GDBusInterfaceVTable calls{onPromptCall, nullptr, nullptr, {}};
  if (!node || !g_dbus_connection_register_object(bus, "/org/gnome/keyring/Prompter", node->interfaces[0], &calls,
                                                  nullptr, nullptr, &error)) {
    std::cerr << "prompter: " << (error ? error->message : "no bus") << std::endl;
    return 1;
  }
  g_bus_own_name_on_connection(bus, "org.gnome.keyring.SystemPrompter", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                               nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));  // until the session ends it
  return 0;
}

int runRole(const std::string& role) {
  try {
    if (role == "first") return firstProcess();
    if (role == "second") return secondProcess();
    if (role == "unreachable") return unreachable();
    if (role == "locked") return locked();
    if (role == "dying") return dying();
    if (role == "hung") return hung();
    if (role == "restarted") return restarted();
    if (role == "contender") return contender();
    if (role == "busGone") return busGone();
    if (role == "prompter") return prompter();
    std::cerr << "unknown role " << role << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "role " << role << " failed: " << e.what() << std::endl;
  }
  return 1;
}

// Runs a role instead of the tests when one is asked for.
const bool roleRan = [] {
  if (const char* role = std::getenv(roleVariable)) {
    std::cout.flush();
    std::_Exit(runRole(role));
  }
  return false;
}();

// ---- the test process ---------------------------------------------------

constexpr const char* busConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Inside the session: first with no keyring on the bus, then with daemons
// that this script alone starts and always stops: unlocked, locked while
// running, restarted locked from its file on disk, killed while it waits at
// an unlock prompt, stopped, replaced while a process keeps using it, and
// shared by contending processes.
constexpr const char* sessionScript = R"(set -u
dir=$1 self=$2
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/data" XDG_CONFIG_HOME="$dir/home/config"
export XDG_CACHE_HOME="$dir/home/cache" XDG_RUNTIME_DIR="$dir/run"
export ORVANE_DAEMON_PID_FILE="$dir/daemon.pid" ORVANE_PROMPTING_MARKER="$dir/prompting"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR" || exit 10
ORVANE_KEYRING_ROLE=unreachable "$self" || { echo "role unreachable (bus without keyring) failed"; exit 11; }
started=""
trap 'for p in $started; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done' EXIT
owned() {
  for _ in $(seq 400); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}
# start_daemon [--unlock]: a daemon on the keyring files of $HOME, its password on standard input.
start_daemon() {
  printf %s "$ORVANE_TEST_KEYRING_PASSWORD" |
    gnome-keyring-daemon --foreground "$@" --components=secrets >>"$dir/daemon.log" 2>&1 &
  daemon=$!
  started="$started $daemon"
  echo "$daemon" >"$dir/daemon.pid"
  owned org.freedesktop.secrets || { echo "the keyring daemon did not start:"; cat "$dir/daemon.log"; exit 12; }
}
stop_daemon() { kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; }
start_daemon --unlock
ORVANE_KEYRING_ROLE=first "$self" || { echo "role first failed"; exit 13; }
ORVANE_KEYRING_ROLE=second "$self" || { echo "role second failed"; exit 14; }
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null ||
  { echo "the keyring could not be locked"; exit 15; }
ORVANE_KEYRING_ROLE=locked "$self" || { echo "role locked failed"; exit 16; }
stop_daemon
start_daemon
ORVANE_KEYRING_ROLE=locked "$self" || { echo "role locked (read back from disk) failed"; exit 17; }
ORVANE_KEYRING_ROLE=prompter "$self" &
started="$started $!"
owned org.gnome.keyring.SystemPrompter || { echo "the prompter did not start"; exit 18; }
ORVANE_KEYRING_ROLE=dying "$self" || { echo "role dying failed"; exit 19; }
start_daemon
kill -STOP "$daemon"
ORVANE_KEYRING_ROLE=hung "$self" || { echo "role hung failed"; exit 20; }
kill -CONT "$daemon"
stop_daemon
# Nothing was lost on the way: the item is still there, unlocked again.
start_daemon --unlock
ORVANE_KEYRING_ROLE=second "$self" || { echo "role second (after all that) failed"; exit 21; }
# A process that lives on while the daemon is replaced by another.
export ORVANE_ROLE_READY="$dir/ready" ORVANE_ROLE_GO="$dir/go"
ORVANE_KEYRING_ROLE=restarted "$self" &
role=$!
for _ in $(seq 600); do [ -e "$ORVANE_ROLE_READY" ] && break; sleep 0.1; done
stop_daemon
start_daemon --unlock
touch "$ORVANE_ROLE_GO"
wait "$role" || { echo "role restarted failed"; exit 22; }
# Several processes on one item at once.
contenders=""
for _ in 1 2 3 4 5 6 7 8; do ORVANE_KEYRING_ROLE=contender "$self" & contenders="$contenders $!"; done
for p in $contenders; do wait "$p" || { echo "a contender failed"; exit 23; }; done
)";

struct Finished {
  int exitStatus = -1;  // -1 when it was killed or timed out
  pid_t processGroup = 0;
};

// Runs `arguments` in a process group of its own with both outputs going to
// `logPath`, killing the whole group when it outlasts `allowed`.
Finished run(std::vector<std::string> arguments, std::vector<std::string> environment, const std::string& logPath,
             std::chrono::seconds allowed) {
  platform::ProcessLaunch launch;
  launch.executable = arguments.front();
  launch.arguments.assign(arguments.begin() + 1, arguments.end());
  launch.searchPath = true;
  launch.environment = std::move(environment);
  launch.standardOutput = platform::StandardStream::file(logPath);
  launch.standardError = platform::StandardStream::standardOutput();
  launch.newProcessGroup = true;
  auto child = platform::ChildProcess::spawn(launch);
  Finished finished{-1, child.pid()};
  auto exit = child.waitFor(allowed);
  if (!exit) {
    child.signalGroup(SIGKILL);
    child.wait();
    return finished;
  }
  if (!exit->signalled) finished.exitStatus = exit->code;
  return finished;
}

// Runs the session `script` (given the scratch folder and this program) in a
// private session bus, with the keyring's test password, its outputs going
// to "session.log" in the scratch folder.
Finished runSession(const orvane::testing::TemporaryDirectory& scratch, const char* script, std::chrono::seconds allowed) {
  const std::string configuration = scratch.write("bus.conf", busConfiguration);
  return run({"dbus-run-session", "--config-file=" + configuration, "--", "bash", "-c", script, "bash", scratch.path(),
              orvane::testing::selfExecutable()},
             orvane::testing::childEnvironment({"ORVANE_TEST_KEYRING_PASSWORD=orvane-test-keyring"}),
             scratch / "session.log", allowed);
}

// Live (not zombie) processes whose process group is `group`.
std::vector<pid_t> liveProcessesIn(pid_t group) {
  std::vector<pid_t> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = fileContents(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0, processGroup = 0;
    fields >> state >> parent >> processGroup;
    if (processGroup == group && state != 'Z') live.push_back(std::stoi(name));
  }
  return live;
}

bool processIsLive(pid_t pid) {
  const std::string stat = fileContents("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool anyFileHolds(const std::string& folder, const std::string& needle, const std::string& except) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path() == except) continue;
    if (fileContents(entry.path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(RemoteCredentialStoreInARealKeyring, SavesLoadsUpdatesAndRemovesAndASecondProcessReadsWhatTheFirstSaved) {
  orvane::testing::TemporaryDirectory scratch;
  const std::string log = scratch / "session.log";
  const auto finished = runSession(scratch, sessionScript, std::chrono::seconds(300));
  EXPECT_EQ(finished.exitStatus, 0) << fileContents(log);

  // Nothing of the session outlives it: not the daemon, not the bus.
  const std::string daemonText = fileContents(scratch / "daemon.pid");
  ASSERT_FALSE(daemonText.empty()) << fileContents(log);
  const pid_t daemon = std::stoi(daemonText);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((processIsLive(daemon) || !liveProcessesIn(finished.processGroup).empty()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(processIsLive(daemon));
  EXPECT_TRUE(liveProcessesIn(finished.processGroup).empty());

  // The secret lives only inside the keyring's encrypted file.
  EXPECT_TRUE(std::filesystem::exists(scratch / "home/data/keyrings"));
  EXPECT_FALSE(anyFileHolds(scratch.path(), updatedCredential.secret, log));
}

// The bus dies while a call waits for a stopped daemon. dbus-run-session
// ends with its bus; the script stays to report how the role ended.
constexpr const char* busDeathScript = R"(set -u
dir=$1 self=$2
export HOME="$dir/home" XDG_DATA_HOME="$dir/home/data" XDG_RUNTIME_DIR="$dir/run"
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR" || exit 10
printf %s "$ORVANE_TEST_KEYRING_PASSWORD" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >>"$dir/daemon.log" 2>&1 &
daemon=$!
trap 'kill -CONT $daemon; kill $daemon 2>/dev/null; wait $daemon 2>/dev/null' EXIT
for _ in $(seq 400); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done
export ORVANE_BUS_PID=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus | awk '/uint32/ {print $2}')
kill -STOP $daemon
ORVANE_KEYRING_ROLE=busGone "$self"
echo $? >"$dir/role.status"
)";

TEST(RemoteCredentialStoreInARealKeyring, ACallOutlivesTheSessionBusAndFailsAsNotAvailable) {
  orvane::testing::TemporaryDirectory scratch;
  const auto finished = runSession(scratch, busDeathScript, std::chrono::seconds(120));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!liveProcessesIn(finished.processGroup).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(fileContents(scratch / "role.status"), "0\n") << fileContents(scratch / "session.log");
}

TEST(RemoteCredentialStoreInARealKeyring, FailsWithNotAvailableWhenNoSessionBusIsReachable) {
  orvane::testing::TemporaryDirectory scratch;
  const std::string log = scratch / "role.log";
  auto environment = orvane::testing::childEnvironment({std::string(roleVariable) + "=unreachable",
                                                       "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch / "no-bus"),
                                                       "XDG_RUNTIME_DIR=" + scratch.path(), "HOME=" + scratch.path()});
  const auto finished = run({orvane::testing::selfExecutable()}, std::move(environment), log, std::chrono::seconds(120));
  EXPECT_EQ(finished.exitStatus, 0) << fileContents(log);
}
