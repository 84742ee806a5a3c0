// Hostile Markdown rendered into pages and opened in a real browser
// (headless Chromium): no script runs, and nothing is requested from outside.
// A local listener stands in for "outside": every payload aims at it, so any
// script that ran or any resource that loaded would knock on it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "MarkdownQuickLook/MarkdownPreviewRenderer.hpp"
#include "Platform/Process/ChildProcess.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace orvane {
namespace {

// Renders pages from Markdown, loads each in headless Chromium and judges the result in two
// independent ways: by the tags and attributes of the DOM dumped after load, and by the
// connections a loopback listener counted meanwhile. The listener has to exist first, because its
// port is written into the payloads. From there a page goes through a file on disk, dumpDOM and
// then tags. A second test sends a page with a working script down the same path and expects both
// signals to fire.
constexpr const char* chromium = "/usr/bin/chromium";
// Bounds one browser run, not the whole test: two pages may take up to 180 seconds together.
constexpr auto browserDeadline = std::chrono::seconds(90);

// Counts connections to a port on the loopback interface until stopped.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one and parallel runs do
    // not collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The calls run left to right and stop at the first failure. getsockname comes last because it
    // reads back the port that bind chose, overwriting both the address and its length.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on the loopback interface");
    port_ = ntohs(address.sin_port);
    // Started last, once the descriptor and port are set, since the thread uses the descriptor at
    // once.
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms timeout lets the loop look at stop_ again when nobody connects, so the
        // destructor waits about that long at most.
        if (::poll(&p, 1, 100) > 0) {
          int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) {
            // A connection counts as soon as it is accepted. Nothing is read from it, so the
            // request's path plays no part.
            ++connections_;
            ::close(client);
          }
        }
      }
    });
  }
  ~Listener() {
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // descriptor closed, so the thread never polls a closed or reused number.
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Atomic, like the counter below, because the test's thread and the listening thread both touch
  // them.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Runs headless Chromium on `page` and gives back the DOM after load, or
// nothing when the browser fails or overruns its deadline.
std::optional<std::string> dumpDOM(const std::string& page, const std::string& scratch) {
  // The profile lives in the caller's scratch directory, so a run given a fresh directory inherits
  // no state from an earlier one.
  const std::string profile = scratch + "/profile", output = scratch + "/dom.html", log = scratch + "/browser.log";
  std::vector<std::string> arguments{chromium,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--no-first-run",
                                     "--disable-dev-shm-usage",
                                     "--user-data-dir=" + profile,
                                     "--virtual-time-budget=3000",
                                     "--dump-dom",
                                     "file://" + page};
  orvane::platform::ProcessLaunch launch{.executable = chromium,
                                         .arguments = {arguments.begin() + 1, arguments.end()}};
  // Files rather than pipes: nobody reads while the browser runs, and a full pipe would block it
  // until the deadline.
  launch.standardOutput = orvane::platform::StandardStream::file(output);
  launch.standardError = orvane::platform::StandardStream::file(log);
  launch.newProcessGroup = true;  // its own group, so its helpers can be ended with it
  std::optional<orvane::platform::ChildProcess> browser;
  try {
    browser.emplace(orvane::platform::ChildProcess::spawn(launch));
  } catch (const orvane::platform::ProcessLaunchError&) {
    return std::nullopt;
  }
  // Wait for the end without reaping, so that the group still has its number
  // when what the browser left behind in it (or the browser, past the
  // deadline) is killed.
  pollfd ended{browser->pidfd(), POLLIN, 0};
  // The pidfd turns readable when the browser exits, giving 1. A timeout gives 0 and an error -1,
  // and both count as failure below.
  const int ready = ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(browserDeadline).count()));
  // Sent on every path. A browser that has already exited keeps its exit status, so a good run
  // still reads as one.
  browser->signalGroup(SIGKILL);
  const auto exit = browser->wait();
  // Both checks are needed: the first catches an overrun, the second a browser that ended in time
  // but failed.
  if (ready != 1 || !exit.succeeded()) return std::nullopt;
  // Read only after the wait, when the output is complete. An empty file gives an empty string
  // rather than nullopt, so callers must check the content too.
  std::ifstream in(output, std::ios::binary);
  std::stringstream dom;
  dom << in.rdbuf();
  return dom.str();
}

// Values stay as serialized, with character references not decoded.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// The element tags of a serialized DOM. Text is serialized with "<" escaped,
// so every raw "<" opens a tag; attribute values are double-quoted.
std::vector<Tag> tags(const std::string& dom) {
  std::vector<Tag> result;
  for (std::size_t i = dom.find('<'); i != std::string::npos; i = dom.find('<', i + 1)) {
    // End tags, the doctype and comment openers carry no attributes to check.
    if (dom.compare(i, 2, "</") == 0 || dom.compare(i, 2, "<!") == 0) continue;
    Tag tag;
    std::size_t j = i + 1;
    while (j < dom.size() && !isspace(static_cast<unsigned char>(dom[j])) && dom[j] != '>') tag.name += dom[j++];
    // For <a href="#x"> the name is "a". The loop then reads "href", skips the equals sign and
    // opening quote, takes "#x", steps over the closing quote and stops at ">".
    while (j < dom.size() && dom[j] != '>') {
      while (j < dom.size() && isspace(static_cast<unsigned char>(dom[j]))) ++j;
      std::string name;
      while (j < dom.size() && dom[j] != '=' && dom[j] != '>' && !isspace(static_cast<unsigned char>(dom[j])))
        name += dom[j++];
      std::string value;
      if (j < dom.size() && dom[j] == '=') {
        j += 2;  // ="
        while (j < dom.size() && dom[j] != '"') value += dom[j++];
        ++j;
      }
      // Whitespace just before ">" yields an empty name, which is not an attribute.
      if (!name.empty()) tag.attributes.emplace_back(name, value);
    }
    result.push_back(std::move(tag));
    // Resuming at the end of the tag keeps a "<" inside a quoted value from being taken for
    // another tag.
    i = j;
  }
  return result;
}

std::string hostileDocument(int port) {
  const std::string outside = "http://127.0.0.1:" + std::to_string(port);
  // Holds no spaces, double quotes or ">", so the same text fits both quoted and unquoted
  // attributes.
  const std::string knock = "fetch('" + outside + "/script')";
  std::string doc =
      "---\n"
      "title: \"<script>" + knock + "</script>\"\n"
      "x\" onmouseover=\"" + knock + ": '><img src=" + outside + "/fm onerror=" + knock + ">'\n"
      "---\n"
      "# Heading <script>" + knock + "</script>\n\n"
      "<script>" + knock + "</script>\n\n"
      "<img src=\"" + outside + "/img\" onerror=\"" + knock + "\">\n\n"
      "<iframe src=\"" + outside + "/frame\"></iframe>\n\n"
      "<style>@import url(" + outside + "/css); body{background:url(" + outside + "/bg)}</style>\n\n"
      "<svg onload=\"" + knock + "\"><script>" + knock + "</script></svg>\n\n"
      "<a href=\"javascript:" + knock + "\">raw</a> inline <b onclick=\"" + knock + "\">b</b> "
      "<img src=x onerror=" + knock + ">\n\n"
      "<meta http-equiv=\"refresh\" content=\"0;url=" + outside + "/refresh\">\n\n"
      "<object data=\"" + outside + "/object\"></object><embed src=\"" + outside + "/embed\">\n\n"
      "<link rel=stylesheet href=\"" + outside + "/link\">\n\n";
  // Each spelling is tried as an inline link, a reference link and an autolink. The right-hand
  // side is built in full before it is appended, so both doc.size() calls see the same length: at
  // 2000 bytes, use and definition are both "r2000". The document grows each round, so no label
  // repeats.
  for (const std::string& scheme : std::vector<std::string>{
           "javascript:", "JaVaScRiPt:", " javascript:", "java\tscript:", "java&#x09;script:", "&#106;avascript:",
        "javascript&colon;", "%6Aavascript:", "vbscript:", "data:text/html,", "DATA:text/html;base64,PHNjcmlwdD4=#",
        "data:image/svg+xml,", "file:///etc/passwd#", "//127.0.0.1:" + std::to_string(port) + "/", "\\\\evil/"})
    doc += "[link](" + scheme + knock + ") [ref][r" + std::to_string(doc.size()) + "] <" + scheme + "x>\n\n[r" +
           std::to_string(doc.size()) + "]: " + scheme + "x\n\n";
  // These payloads try to break out of where the renderer puts them: alt text, titles, a fence's
  // info string, code, table cells and list items.
  doc += "![alt\" onerror=\"" + knock + "](" + outside + "/image.png)\n\n"
         "![x](javascript:" + knock + ") ![x](data:image/png;base64,iVBORw0KGgo=) ![x](//127.0.0.1:" +
         std::to_string(port) + "/x.png) ![x](%2F%2F127.0.0.1/x.png)\n\n"
         "[t](https://example.invalid \"\\\" onmouseover=\\\"" + knock + "\") "
         "![a\" onerror=\"" + knock + "](a.png \"\\\"><script>" + knock + "</script>\")\n\n"
         "```\"><script>" + knock + "</script> onload=\"" + knock + "\n"
         "</code></pre><script>" + knock + "</script>\n```\n\n"
         "`</code><script>" + knock + "</script>`\n\n"
         "| <script>" + knock + "</script> | b |\n|---|---|\n| <img src=x onerror=" + knock + "> | " + outside +
         "/cell |\n\n"
         "- [x] <input onfocus=" + knock + " autofocus>\n\n"
         "> <details open ontoggle=" + knock + ">\n";
  return doc;
}

TEST(HostilePageInBrowser, NoScriptRunsAndNothingIsRequested) {
  if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "no " << chromium;
  Listener listener;
  testing::TemporaryDirectory folder;
  // The first file name is a payload too. It goes only to the renderer, while the page is saved
  // under a plain numbered name, so its slash never reaches the file system.
  const std::vector<std::pair<std::string, std::string>> pages{
      {"<script>alert(1)</script>\" onload=\"x.md", hostileDocument(listener.port())},
      {"notes.mdx", "import X from '" + std::string("http://127.0.0.1:") + std::to_string(listener.port()) +
                        "/mdx'\n\n<X onClick={() => fetch('/x')} />\n"},
  };
  int index = 0;
  for (const auto& [fileName, source] : pages) {
    MarkdownPreview preview = MarkdownPreviewRenderer::render(source, fileName);
    const std::string page = folder / ("page" + std::to_string(++index) + ".html");
    std::ofstream(page, std::ios::binary) << preview.html;
    const std::string scratch = folder / ("browser" + std::to_string(index));
    std::filesystem::create_directory(scratch);
    auto dom = dumpDOM(page, scratch);
    ASSERT_TRUE(dom) << "the browser did not finish on " << fileName;
    // Without this, an empty or failed page would pass every tag check below.
    ASSERT_NE(dom->find("<article>"), std::string::npos) << *dom;

    // Style elements are not checked here; a load from the listener that one caused would show in
    // the connection count.
    for (const Tag& tag : tags(*dom)) {
      EXPECT_NE(tag.name, "script");
      EXPECT_NE(tag.name, "iframe");
      EXPECT_NE(tag.name, "object");
      EXPECT_NE(tag.name, "embed");
      EXPECT_NE(tag.name, "svg");
      EXPECT_NE(tag.name, "link");
      for (const auto& [name, value] : tag.attributes) {
        EXPECT_FALSE(name.starts_with("on")) << tag.name << " " << name;
        // Holds for every element with an href. Web links may stay, as they load nothing until
        // followed, but relative, empty and file: targets fail.
        if (name == "href") {
          EXPECT_TRUE(value.starts_with("#") || value.starts_with("http://") || value.starts_with("https://") ||
                      value.starts_with("mailto:"))
              << value;
        }
        // Stricter than for links, because an image loads without a click: even http and data:
        // sources fail.
        if (tag.name == "img" && name == "src") {
          EXPECT_TRUE(value.starts_with("cid:")) << value;
        }
      }
    }
  }
  // Gives the listening thread time to accept a connection still queued when the browser ended.
  // The count covers both pages.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener.connections(), 0);
}

// The listener and the browser run do see a page that does misbehave, so a
// pass above means something.
TEST(HostilePageInBrowser, TheHarnessSeesAScriptThatRuns) {
  if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "no " << chromium;
  Listener listener;
  testing::TemporaryDirectory folder;
  const std::string page = folder / "unsafe.html";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the browser opens it.
  std::ofstream(page) << "<!doctype html><html><body><script>document.body.setAttribute('onclick','x');"
                         "new Image().src='http://127.0.0.1:"
                      << listener.port() << "/knock';</script></body></html>";
  const std::string scratch = folder / "browser";
  std::filesystem::create_directory(scratch);
  auto dom = dumpDOM(page, scratch);
  ASSERT_TRUE(dom);
  // The attribute exists on an element only if the script ran and the dump was taken afterwards.
  bool sawEvent = false;
  for (const Tag& tag : tags(*dom))
    for (const auto& [name, value] : tag.attributes) sawEvent |= name == "onclick";
  EXPECT_TRUE(sawEvent);
  // One connection is enough here, so the wait ends at the first and only a failing run takes the
  // full ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listener.connections() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(listener.connections(), 0);
}

}  // namespace
}  // namespace orvane
