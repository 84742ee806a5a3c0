/*
 * Checks that a real font file yields its family, PostScript and style names, and that text, a
 * pipe, a folder and a missing path each yield an empty list in bounded time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Platform/HostUI/FontInfo.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

using namespace orvane::platform;

TEST(FontInfo, NamesOfARealFont) {
  const auto fonts = fonts::descriptorsFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf");
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0], (FontDescriptor{"DejaVu Serif", "DejaVuSerif-Bold", "Bold"}));
}

TEST(FontInfo, WhatIsNoFontGivesNothingWithoutBlocking) {
  const orvane::testing::TemporaryDirectory temporary;
  const std::string& folder = temporary.path();
  const std::string text = temporary.write("text.ttf", "not a font\n"), fifo = folder + "/pipe.ttf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {text, fifo, folder, folder + "/missing.otf"}) {
    // On a detached thread, so that a blocking open fails the test instead of hanging it.
    auto outcome = std::make_shared<std::promise<std::size_t>>();
    auto answer = outcome->get_future();
    // Opening a pipe for reading can wait forever for a writer, and this one has none. The thread
    // owns copies of the path and the shared promise, so both outlive the test if it gives up
    // first.
    std::thread([outcome, path] { outcome->set_value(fonts::descriptorsFromFile(path).size()); }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << path;
    EXPECT_EQ(answer.get(), 0u) << path;
  }
}
